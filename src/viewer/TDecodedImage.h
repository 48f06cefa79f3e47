// One frame of one file read as the image view reads it, on any thread, into a buffer of its own:
// the picture (24-bit colour, or the stored grey samples when asked for them), the reader's
// parameters for it and the outcome of the read. Made once and never changed, so that the
// read-ahead's worker can hand it to the window's thread, which copies it into the view.
#pragma once

#include "TIEBitmap.h"
#include "TIOParamsVals.h"
#include "TReadFacts.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace calyxa {

// What is read: frame Frame of File, with the grey samples as stored (the view's own window) or
// as the reader maps them.
struct TImageKey {
    std::filesystem::path File;
    int Frame = 0;
    bool Stored = false;

    bool operator==(const TImageKey& other) const
    {
        return Frame == other.Frame && Stored == other.Stored && File == other.File;
    }
    bool operator!=(const TImageKey& other) const { return !(*this == other); }
};

struct TImageKeyHash {
    size_t operator()(const TImageKey& key) const;
};

// What the file system says of a file: whether it is there, its size and its time of change.
struct TFileStamp {
    bool Exists = false;
    int64_t Size = -1;
    int64_t ChangedNs = 0;

    static TFileStamp Of(const std::filesystem::path& file);
    bool operator==(const TFileStamp& other) const
    {
        return Exists == other.Exists && Size == other.Size && ChangedNs == other.ChangedNs;
    }
    bool operator!=(const TFileStamp& other) const { return !(*this == other); }
};

class TDecodedImage {
public:
    TDecodedImage() = default;
    TDecodedImage(const TDecodedImage&) = delete;
    TDecodedImage& operator=(const TDecodedImage&) = delete;

    // Reads key with an image IO object of its own (the reader is used by one thread at a time);
    // raises nothing: a read that ends by an exception is told by Raised and Status.
    static std::shared_ptr<TDecodedImage> Read(const TImageKey& key);

    // Whether the read gave a whole picture of the file.
    bool Good() const;
    // The memory it holds (the buffer; the parameters are small beside it).
    size_t Bytes() const;
    // Whether the file is still as it was when it was read (one stat of it): a picture of a file
    // changed, moved or deleted since is to be read again.
    bool Current() const { return TFileStamp::Of(Key.File) == Stamp; }

    TImageKey Key;
    TIEBitmap Bitmap{TIELocation::ieMemory};
    TIOParamsVals Params;
    TReadStatus Status = TReadStatus::NotAnImage;
    bool Aborting = false;
    bool Raised = false; // the read ended by an exception (cannot open, too large)
    TReadFacts Facts;    // what the read learnt of the file, for the words of a failure
    TFileStamp Stamp;    // the file as it was just before the read
};

} // namespace calyxa
