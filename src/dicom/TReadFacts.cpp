/*
 * Words the outcome of a read for the user. ReadStatusMessage tries the most telling facts first
 * and returns the first sentence they support; a case that finds none breaks out of the switch and
 * ends at the general sentence of ReadStatusText. The transfer syntax and decoder tables are
 * consulted only to explain an unsupported layout.
 */
#include "TReadFacts.h"

#include "TPixelDecoder.h"
#include "TransferSyntax.h"

namespace calyxa {

std::string_view ReadStatusText(TReadStatus status)
{
    // There is no default case, so a compiler can warn when a new status lacks a sentence. The
    // return after the switch serves values outside the enum.
    switch (status) {
    case TReadStatus::Done: return "The image was read";
    case TReadStatus::NotAnImage: return "The file holds no image";
    case TReadStatus::UnsupportedLayout: return "The file stores its image in a way this version cannot show";
    case TReadStatus::CutShort: return "The file ends before its image does: it is damaged";
    case TReadStatus::Corrupt: return "The image data of the file is damaged and cannot be shown";
    case TReadStatus::TooLarge: return "The image is larger than this viewer can hold in memory";
    case TReadStatus::CannotOpen: return "The file cannot be opened";
    }
    return "The file cannot be shown";
}

namespace {

// The common name of a compression, as users meet it.
std::string CompressionName(const TTransferSyntax& ts)
{
    // Only the start of the name is compared, so a High-Throughput JPEG 2000 name does not match
    // the plain JPEG 2000 entry. A name outside these families is given in full.
    const std::string_view name = ts.Name;
    for (const std::string_view family :
         {"JPEG 2000", "JPEG-LS", "JPEG XL", "High-Throughput JPEG 2000", "MPEG2", "MPEG-4 AVC/H.264"})
        if (name.substr(0, family.size()) == family)
            return std::string(family);
    return std::string(name);
}

std::string Size(const TReadFacts& f) { return std::to_string(f.Width) + " x " + std::to_string(f.Height) + " pixels"; }

std::string DeclaredButHolds(const TReadFacts& f)
{
    return "The file declares an image of " + Size(f) + ", but holds only " + std::to_string(f.FileSize)
        + (f.FileSize == 1 ? " byte" : " bytes") + ": it is damaged";
}

// An empty file counts as known, since only a negative FileSize means unknown.
bool KnowsSizeAndBytes(const TReadFacts& f) { return f.Width > 0 && f.Height > 0 && f.FileSize >= 0; }

} // namespace

std::string ReadStatusMessage(TReadStatus status, const TReadFacts& facts)
{
    switch (status) {
    case TReadStatus::CannotOpen:
        // A missing file outranks the system's reason, which is used only when the file is still
        // there.
        if (facts.FileGone)
            return "The file can no longer be read: it was moved or deleted";
        if (!facts.SystemReason.empty())
            return std::string(ReadStatusText(status)) + ": " + facts.SystemReason;
        break;
    case TReadStatus::UnsupportedLayout:
        // The lookup has to succeed first, because PixelDecoderOf answers an unknown UID with the
        // native decoder and Exists() would then be true.
        if (const TTransferSyntax* ts = FindTransferSyntax(facts.TransferSyntaxUID);
            ts && !PixelDecoderOf(ts->UID).Exists())
            return "This file uses " + CompressionName(*ts) + ", which this version cannot show";
        if (!facts.TransferSyntaxUID.empty() && !FindTransferSyntax(facts.TransferSyntaxUID))
            return "This file uses a transfer syntax this version does not know (" + facts.TransferSyntaxUID + ")";
        // Reached when the syntax has a decoder or no UID was given, so the sample layout is named
        // as the cause.
        if (facts.BitsStored > 0 && facts.SamplesPerPixel > 0)
            return "This file stores its image as " + std::to_string(facts.BitsStored) + "-bit samples, "
                + std::to_string(facts.SamplesPerPixel) + (facts.SamplesPerPixel == 1 ? " sample" : " samples")
                + " a pixel, which this version cannot show";
        break;
    case TReadStatus::CutShort:
        if (KnowsSizeAndBytes(facts))
            return DeclaredButHolds(facts);
        break;
    case TReadStatus::TooLarge:
        // A declared 65535 x 65535 image gives a threshold of 67106816 bytes, and a smaller file
        // is called damaged rather than too large. Width is widened before the product, which
        // would overflow an int.
        if (KnowsSizeAndBytes(facts)) {
            // Far fewer bytes than pixels: no compression packs an image that tight, the size is false.
            if (facts.FileSize < static_cast<int64_t>(facts.Width) * facts.Height / 64)
                return DeclaredButHolds(facts);
            return "The image of " + Size(facts) + " is larger than this viewer can hold in memory";
        }
        // With no size declared, the refused memory cannot be blamed on the image's dimensions.
        if (facts.Width == 0 && facts.Height == 0)
            return "The file asks for more memory than this viewer may use: it is damaged";
        break;
    case TReadStatus::Done:
    case TReadStatus::NotAnImage:
    case TReadStatus::Corrupt: break;
    }
    return std::string(ReadStatusText(status));
}

} // namespace calyxa
