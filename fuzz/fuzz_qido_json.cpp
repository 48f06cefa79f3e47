// The QIDO-RS answer reader: any bytes read as studies, series and instances. The outcome is records
// or a TArchiveError (Protocol) naming the server, never anything else; a study always has its UID.
#include "TArchiveError.h"
#include "TQidoJson.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace calyxa::archive;

namespace {

template <typename F>
void Outcome(F&& read)
{
    try {
        read();
    } catch (const TArchiveError& e) {
        if (e.Kind() != TArchiveError::TKind::Protocol || std::string(e.what()).rfind("fuzz answered", 0) != 0)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::uint8_t> body(data, size);
    Outcome([&] {
        for (const TStudyRecord& s : TQidoJson::Studies(body, "fuzz"))
            if (s.StudyInstanceUID.empty() || s.NumberOfStudyRelatedInstances < -1)
                __builtin_trap();
    });
    Outcome([&] {
        for (const TSeriesRecord& s : TQidoJson::Series(body, "fuzz"))
            if (s.SeriesInstanceUID.empty())
                __builtin_trap();
    });
    Outcome([&] {
        for (const TInstanceRecord& i : TQidoJson::Instances(body, "fuzz"))
            if (i.SOPInstanceUID.empty())
                __builtin_trap();
    });
    return 0;
}
