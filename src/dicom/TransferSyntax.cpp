#include "TransferSyntax.h"

#include <array>

namespace calyxa {

namespace {

using enum TPixelEncoding;

// The data set of an encapsulated syntax is always explicit VR little endian. The parser itself
// tells explicit from implicit VR by the bytes where a VR would stand, so that a file whose meta
// header names the wrong syntax still reads.
constexpr std::array<TTransferSyntax, 12> kTransferSyntaxes = {{
    {"1.2.840.10008.1.2", "Implicit VR Little Endian", true, false, Native},
    {"1.2.840.10008.1.2.1", "Explicit VR Little Endian", true, true, Native},
    {"1.2.840.10008.1.2.2", "Explicit VR Big Endian", false, true, Native},
    {"1.2.840.10008.1.2.4.50", "JPEG Baseline (Process 1)", true, true, BaselineJPEG},
    {"1.2.840.10008.1.2.4.51", "JPEG Extended (Process 2 & 4)", true, true, ExtendedJPEG},
    {"1.2.840.10008.1.2.4.57", "JPEG Lossless, Non-Hierarchical (Process 14)", true, true, LosslessJPEG},
    {"1.2.840.10008.1.2.4.70", "JPEG Lossless, Non-Hierarchical, First-Order Prediction (SV1)", true, true,
     LosslessJPEG},
    {"1.2.840.10008.1.2.4.80", "JPEG-LS Lossless", true, true, NoDecoder},
    {"1.2.840.10008.1.2.4.81", "JPEG-LS Near-Lossless", true, true, NoDecoder},
    {"1.2.840.10008.1.2.4.90", "JPEG 2000 (Lossless Only)", true, true, NoDecoder},
    {"1.2.840.10008.1.2.4.91", "JPEG 2000", true, true, NoDecoder},
    {"1.2.840.10008.1.2.5", "RLE Lossless", true, true, RLE},
}};

} // namespace

std::span<const TTransferSyntax> TransferSyntaxes() { return kTransferSyntaxes; }

const TTransferSyntax* FindTransferSyntax(std::string_view uid)
{
    for (const TTransferSyntax& ts : kTransferSyntaxes)
        if (ts.UID == uid)
            return &ts;
    return nullptr;
}

TPixelEncoding PixelEncodingOf(std::string_view uid)
{
    const TTransferSyntax* ts = FindTransferSyntax(uid);
    return ts ? ts->Encoding : Native;
}

} // namespace calyxa
