#include "InflateDataSet.h"

#include "Errors.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace calyxa {

TReadStatus InflateDataSet(TStream& in, std::vector<uint8_t>& out, size_t limit)
{
    out.clear();
    std::array<uint8_t, 65536> input;
    int64_t got = std::max<int64_t>(in.Read(input.data(), static_cast<int64_t>(input.size())), 0);
    if (got == 0)
        return TReadStatus::CutShort;
    // A zlib header (CMF, FLG: deflate, a window of at most 32 KB, a check that divides by 31)
    // where a raw stream should start: the writer wrapped it.
    const bool wrapped = got >= 2 && (input[0] & 0x0F) == 8 && (input[0] >> 4) <= 7
        && ((input[0] << 8) | input[1]) % 31 == 0;

    z_stream z{};
    if (inflateInit2(&z, wrapped ? 15 : -15) != Z_OK)
        throw EOutOfMemory();
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{z};

    size_t produced = 0;
    out.resize(std::min<size_t>(limit, std::max<size_t>(4 * static_cast<size_t>(got), 65536)));
    TReadStatus status = TReadStatus::CutShort;
    for (;;) { // one chunk of input after the other
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(got);
        do { // inflate stops when its input is used up or its output is full
            if (produced == out.size()) {
                if (out.size() >= limit)
                    throw EOutOfMemory();
                out.resize(std::min(limit, out.size() * 2));
            }
            const size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
            z.next_out = out.data() + produced;
            z.avail_out = static_cast<uInt>(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            produced += room - z.avail_out;
            if (rc == Z_STREAM_END) {
                out.resize(produced);
                return TReadStatus::Done;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                status = TReadStatus::Corrupt;
                out.resize(produced);
                return status;
            }
        } while (z.avail_out == 0);
        got = std::max<int64_t>(in.Read(input.data(), static_cast<int64_t>(input.size())), 0);
        if (got == 0)
            break; // the deflate data is cut short
    }
    out.resize(produced);
    return status;
}

} // namespace calyxa
