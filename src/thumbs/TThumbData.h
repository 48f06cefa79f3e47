// The record of one file in the thumbnail list. The worker thread fills the thumbnail fields and
// publishes the finished record by setting GotThumb last (release); readers load it with acquire.
#pragma once

#include "TMemoryStream.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace calyxa {

struct TThumbData {
    std::filesystem::path Name;               // full path of the file
    uint16_t ThumbWidth = 0;                  // size of the stored thumbnail; 0 until built
    uint16_t ThumbHeight = 0;
    int32_t Size = 0;                         // 100 when the record is made
    double Modified = 0;                      // last-write time, local, days since 1899-12-30
    uint16_t IWidth = 0;                      // size of the source image (low 16 bits); 0 until built
    uint16_t IHeight = 0;
    std::atomic<bool> GotThumb{false};        // the worker is done with the record; never turns back
    std::unique_ptr<TMemoryStream> Image;     // the thumbnail as a complete JPEG file; none until built
};

} // namespace calyxa
