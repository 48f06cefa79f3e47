// The answers of QIDO-RS (PS3.18 10.6) read into records: a JSON array of data sets in the DICOM JSON
// model (PS3.18 F.2), each an object keyed by the tag "GGGGEEEE" whose member holds "vr" and "Value".
// A person name's Alphabetic group is its text (F.2.2); several values are joined with '\'; IS
// values come as numbers or strings. Anything that is not such an array is a TArchiveError (kind
// Protocol) naming the server.
#pragma once

#include "TArchiveRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calyxa::archive {

// One instance of a series as the listing of its instances gives it.
struct TInstanceRecord {
    std::string SeriesInstanceUID;
    std::string SOPInstanceUID;
};

class TQidoJson {
public:
    // server: what the messages name it by. An empty body (204 No Content) is an empty list.
    static std::vector<TStudyRecord> Studies(std::span<const std::uint8_t> body, std::string_view server);
    static std::vector<TSeriesRecord> Series(std::span<const std::uint8_t> body, std::string_view server);
    static std::vector<TInstanceRecord> Instances(std::span<const std::uint8_t> body, std::string_view server);
};

} // namespace calyxa::archive
