// The multipart/related reader as a WADO-RS answer meets it: the input's first line is the answer's
// Content-Type, its next byte sets the size of the chunks the rest (the body) is fed in. The outcome
// is parts or a TArchiveError in words, never a part larger than the limit; the same body fed in
// other chunks gives the same parts and the same outcome.
#include "TArchiveError.h"
#include "TMultipartReader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace calyxa::archive;

namespace {

struct TOutcome {
    std::vector<std::vector<std::uint8_t>> Parts;
    std::string Error;
};

TOutcome Read(std::string_view contentType, std::span<const std::uint8_t> body, size_t chunk)
{
    constexpr TMultipartReader::TLimits limits{.MaxPartBytes = 16384, .MaxHeaderBytes = 1024, .MaxPreambleBytes = 4096};
    TOutcome out;
    try {
        TMultipartReader reader(TMultipartReader::BoundaryOf(contentType), limits);
        for (size_t at = 0; at < body.size(); at += chunk)
            reader.Feed(body.subspan(at, std::min(chunk, body.size() - at)), [&](const TMultipartReader::TPart& p) {
                if (p.Body.size() > limits.MaxPartBytes)
                    __builtin_trap();
                out.Parts.emplace_back(p.Body.begin(), p.Body.end());
            });
        reader.Finish();
    } catch (const TArchiveError& e) {
        out.Error = e.what();
        if (out.Error.empty() || e.Kind() != TArchiveError::TKind::Protocol)
            __builtin_trap();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd + 1 >= size)
        return 0;
    const std::string_view contentType = text.substr(0, lineEnd);
    const size_t chunk = 1 + data[lineEnd + 1] % 64;
    const std::span<const std::uint8_t> body(data + lineEnd + 2, size - lineEnd - 2);
    const TOutcome a = Read(contentType, body, chunk);
    const TOutcome b = Read(contentType, body, body.size() + 1);
    // Whole parts come out alike; an error may come earlier when fed in pieces (a limit seen
    // before the rest arrives) but never in place of parts the whole body reads without one.
    if (a.Error.empty() != b.Error.empty())
        __builtin_trap();
    if (a.Error.empty() && a.Parts != b.Parts)
        __builtin_trap();
    return 0;
}
