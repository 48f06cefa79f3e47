// The deflated data set: the input is the deflate stream that follows a fixed file meta
// information naming deflated explicit VR little endian, loaded whole: the bounded inflate, then
// the parse and decode of whatever it gives.
#include "FuzzSupport.h"
#include "TImageIO.h"
#include "TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace calyxa;

namespace {

std::vector<uint8_t> Meta()
{
    std::vector<uint8_t> m(128, 0);
    const char* marker = "DICM";
    m.insert(m.end(), marker, marker + 4);
    const char uid[] = "1.2.840.10008.1.2.1.99"; // 22 characters, even: no padding
    const uint32_t tsElement = 8 + 22;
    const uint8_t groupLength[] = {0x02, 0x00, 0x00, 0x00, 'U', 'L', 4, 0, static_cast<uint8_t>(tsElement), 0, 0, 0};
    m.insert(m.end(), std::begin(groupLength), std::end(groupLength));
    const uint8_t tsHead[] = {0x02, 0x00, 0x10, 0x00, 'U', 'I', 22, 0};
    m.insert(m.end(), std::begin(tsHead), std::end(tsHead));
    m.insert(m.end(), uid, uid + 22);
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LowerAllocationLimit();
    static const std::vector<uint8_t> meta = Meta();
    std::vector<uint8_t> file(meta);
    file.insert(file.end(), data, data + size);
    TImageIO io;
    const bool returned = fuzz::Outcome([&] {
        TMemoryStream stream(std::move(file));
        io.LoadFromStreamDICOM(stream);
    });
    if (returned)
        fuzz::CheckStatus(io.Aborting, io.Status);
    fuzz::CheckTags(io.Params.DICOM_Tags);
    fuzz::TouchImage(*io.IEBitmap());
    return 0;
}
