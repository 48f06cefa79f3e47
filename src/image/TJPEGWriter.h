// Encodes an image buffer as a JPEG file through libjpeg.
#pragma once

#include "TIEBitmap.h"
#include "TJPEGWriteSettings.h"
#include "TStream.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace calyxa {

class TJPEGWriter {
public:
    TJPEGWriter() = default;
    explicit TJPEGWriter(const TJPEGWriteSettings& settings) : fSettings(settings) { }

    const TJPEGWriteSettings& Settings() const { return fSettings; }
    TJPEGWriteSettings& Settings() { return fSettings; }

    // The complete JPEG file of bitmap. An ie24RGB bitmap (blue, green, red in memory) is encoded
    // as it is; a grey or 1-bit bitmap is converted to ie24RGB in a copy first (grey repeated in
    // the three channels, the high byte of a 16-bit value). An alpha channel is ignored.
    // Raises EJPEGError for an empty bitmap or when libjpeg refuses the image (for example a side
    // above 65,500 pixels), with libjpeg's reason; EOutOfMemory when the copy cannot be made.
    std::vector<uint8_t> Encode(const TIEBitmap& bitmap) const;

    // Encode, then writes the file to the stream at its position. Nothing reaches the stream when
    // the encoding fails; a failing stream raises its own error (EStreamError).
    void Write(const TIEBitmap& bitmap, TStream& stream) const;

    // Encode, then writes the file to a new temporary file in the target's folder and renames it
    // over the target, so the target is either its old self or the complete new file, and a
    // failed write removes its temporary file. A file that cannot be created, written or renamed
    // raises EFCreateError ("Cannot create file "<full target path>". <system reason>").
    void WriteFile(const TIEBitmap& bitmap, const std::filesystem::path& fileName) const;

private:
    TJPEGWriteSettings fSettings;
};

} // namespace calyxa
