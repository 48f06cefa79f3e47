#include "TDecodedImage.h"

#include "Errors.h"
#include "TImageIO.h"

#include <sys/stat.h>

#include <exception>
#include <functional>

namespace calyxa {

namespace {

// The system's words at the end of "Cannot open file "<path>". <reason>".
std::string SystemReasonOf(const std::string& message)
{
    const size_t at = message.rfind("\". ");
    return at == std::string::npos ? std::string() : message.substr(at + 3);
}

} // namespace

size_t TImageKeyHash::operator()(const TImageKey& key) const
{
    return std::filesystem::hash_value(key.File) * 31u + static_cast<size_t>(key.Frame) * 2u + (key.Stored ? 1u : 0u);
}

TFileStamp TFileStamp::Of(const std::filesystem::path& file)
{
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return {true, static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::shared_ptr<TDecodedImage> TDecodedImage::Read(const TImageKey& key)
{
    auto image = std::make_shared<TDecodedImage>();
    image->Key = key;
    image->Stamp = TFileStamp::Of(key.File);
    // As the view reads: stored samples straight into a plain buffer, else 24-bit colour.
    image->Bitmap.SetLocation(key.Stored ? TIELocation::ieMemory : TIELocation::ieTBitmap);
    TImageIO io(&image->Bitmap);
    io.Params.KeepStoredValues = key.Stored;
    io.Params.ImageIndex = key.Frame;
    std::string systemReason;
    try {
        io.LoadFromFileDICOM(key.File);
    } catch (const EFOpenError& e) {
        image->Raised = true;
        systemReason = SystemReasonOf(e.what());
    } catch (const std::exception&) {
        image->Raised = true; // the status tells which (TooLarge for memory, Corrupt for the rest)
    }
    image->Status = io.Status;
    image->Aborting = io.Aborting;
    image->Params.Assign(io.Params);
    image->Facts = io.ReadFacts(key.File);
    if (image->Facts.SystemReason.empty())
        image->Facts.SystemReason = systemReason;
    if (image->Good()) {
        // The view's picture is 24-bit colour unless it maps the stored samples itself.
        const TIEPixelFormat format = image->Bitmap.PixelFormat();
        const bool storedGrey = key.Stored && (format == TIEPixelFormat::ie8g || format == TIEPixelFormat::ie16g);
        if (!storedGrey && format != TIEPixelFormat::ie24RGB)
            image->Bitmap.SetPixelFormat(TIEPixelFormat::ie24RGB);
    } else {
        image->Bitmap.FreeImage();
    }
    return image;
}

bool TDecodedImage::Good() const { return !Raised && !Aborting && Status == TReadStatus::Done && !Bitmap.IsEmpty(); }

size_t TDecodedImage::Bytes() const { return Bitmap.DataSize() + sizeof(TDecodedImage); }

} // namespace calyxa
