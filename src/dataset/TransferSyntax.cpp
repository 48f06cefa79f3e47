#include "TransferSyntax.h"

#include <array>

namespace calyxa {

namespace {

// The data set of an encapsulated syntax is always explicit VR little endian (PS3.5 A.4). The
// parser itself tells explicit from implicit VR by the bytes where a VR would stand, so that a file
// whose meta header names the wrong syntax still reads.
constexpr std::array<TTransferSyntax, 21> kTransferSyntaxes = {{
    {"1.2.840.10008.1.2", "Implicit VR Little Endian", true, false, false},
    {"1.2.840.10008.1.2.1", "Explicit VR Little Endian", true, true, false},
    {"1.2.840.10008.1.2.1.99", "Deflated Explicit VR Little Endian", true, true, true},
    {"1.2.840.10008.1.2.2", "Explicit VR Big Endian", false, true, false},
    {"1.2.840.10008.1.2.4.50", "JPEG Baseline (Process 1)", true, true, false},
    {"1.2.840.10008.1.2.4.51", "JPEG Extended (Process 2 & 4)", true, true, false},
    {"1.2.840.10008.1.2.4.57", "JPEG Lossless, Non-Hierarchical (Process 14)", true, true, false},
    {"1.2.840.10008.1.2.4.70", "JPEG Lossless, Non-Hierarchical, First-Order Prediction (SV1)", true, true, false},
    {"1.2.840.10008.1.2.4.80", "JPEG-LS Lossless", true, true, false},
    {"1.2.840.10008.1.2.4.81", "JPEG-LS Near-Lossless", true, true, false},
    {"1.2.840.10008.1.2.4.90", "JPEG 2000 (Lossless Only)", true, true, false},
    {"1.2.840.10008.1.2.4.91", "JPEG 2000", true, true, false},
    // High-Throughput JPEG 2000 (PS3.5 8.2.14).
    {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000 (Lossless Only)", true, true, false},
    {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000 with RPCL Options (Lossless Only)", true, true, false},
    {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000", true, true, false},
    {"1.2.840.10008.1.2.4.110", "JPEG XL Lossless", true, true, false},
    {"1.2.840.10008.1.2.4.111", "JPEG XL JPEG Recompression", true, true, false},
    {"1.2.840.10008.1.2.4.112", "JPEG XL", true, true, false},
    {"1.2.840.10008.1.2.5", "RLE Lossless", true, true, false},
    // Video: known, so that its data is reported as undecoded rather than shown as samples.
    {"1.2.840.10008.1.2.4.100", "MPEG2 Main Profile / Main Level", true, true, false},
    {"1.2.840.10008.1.2.4.102", "MPEG-4 AVC/H.264 High Profile / Level 4.1", true, true, false},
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

} // namespace calyxa
