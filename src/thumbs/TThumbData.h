// The record of one file in the thumbnail list. The worker thread fills the thumbnail fields and
// publishes the finished record by setting GotThumb last (release); readers load it with acquire
// before they touch Image. ThumbWidth and ThumbHeight are read by the painter while a build may be
// writing them, so they are atomics of their own (relaxed: the frame is redrawn once GotThumb is set).
#pragma once

#include "TMemoryStream.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace calyxa {

struct TThumbData {
    std::filesystem::path Name;          // full path of the file
    std::atomic<uint16_t> ThumbWidth{0}; // size of the stored thumbnail; 0 until built
    std::atomic<uint16_t> ThumbHeight{0};
    int32_t Size = 0;    // 100 when the record is made
    double Modified = 0; // last-write time, local, days since 1899-12-30
    uint16_t IWidth = 0; // size of the source image (low 16 bits); 0 until built
    uint16_t IHeight = 0;
    int32_t FrameCount = 0;               // frames of the file (Number of Frames); 0 until built
    std::atomic<bool> GotThumb{false};    // the worker is done with the record; never turns back
    std::unique_ptr<TMemoryStream> Image; // the thumbnail as a complete JPEG file; none until built

    // A new record for a file: Size 100, Modified its last-write time, nothing built.
    static std::unique_ptr<TThumbData> Make(const std::filesystem::path& name);

    // The last-write time of a file in local time, as days since 30 December 1899 with the time
    // of day as the fraction; 0 when it cannot be read (the path is gone or names a folder).
    static double FileDateTime(const std::filesystem::path& name);
};

// The window's records, in file-list order.
using TThumbRecords = std::vector<std::unique_ptr<TThumbData>>;

} // namespace calyxa
