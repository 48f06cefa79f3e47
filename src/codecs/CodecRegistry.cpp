#include "CodecRegistry.h"

#include "HTJ2KCodec.h"
#include "JPEGCodec.h"
#include "JPEG2000Codec.h"
#include "JPEGLSCodec.h"
#include "JPEGXLCodec.h"
#include "RLECodec.h"

#include <array>

namespace calyxa {

namespace {

constexpr TFrameCodec kJPEGLS{"JPEG-LS", DecodeJPEGLSFrame};
constexpr TFrameCodec kJPEG2000{"JPEG 2000", DecodeJPEG2000Frame};
constexpr TFrameCodec kHTJ2K{"High-Throughput JPEG 2000", DecodeHTJ2KFrame};
constexpr TFrameCodec kJPEGXL{"JPEG XL", DecodeJPEGXLFrame};
constexpr TFrameCodec kRLE{"RLE", DecodeRLEFrame};
constexpr TFrameCodec kBaselineJPEG{"baseline JPEG", DecodeBaselineJPEGFrame};
constexpr TFrameCodec kExtendedJPEG{"extended JPEG", DecodeExtendedJPEGFrame};
constexpr TFrameCodec kLosslessJPEG{"lossless JPEG", DecodeLosslessJPEGFrame};

constexpr std::array<TCodecRow, 15> kRows = {{
    {"1.2.840.10008.1.2.4.50", kBaselineJPEG}, // JPEG Baseline (Process 1) (PS3.5 8.2.1)
    {"1.2.840.10008.1.2.4.51", kExtendedJPEG}, // JPEG Extended (Process 2 & 4)
    {"1.2.840.10008.1.2.4.57", kLosslessJPEG}, // JPEG Lossless, Non-Hierarchical (Process 14)
    {"1.2.840.10008.1.2.4.70", kLosslessJPEG}, // JPEG Lossless, First-Order Prediction (SV1)
    {"1.2.840.10008.1.2.4.80", kJPEGLS},       // JPEG-LS Lossless (PS3.5 8.2.3)
    {"1.2.840.10008.1.2.4.81", kJPEGLS},       // JPEG-LS Near-Lossless
    {"1.2.840.10008.1.2.4.90", kJPEG2000},     // JPEG 2000 (Lossless Only) (PS3.5 8.2.4)
    {"1.2.840.10008.1.2.4.91", kJPEG2000},     // JPEG 2000
    {"1.2.840.10008.1.2.4.201", kHTJ2K},       // HTJ2K (Lossless Only) (PS3.5 8.2.14)
    {"1.2.840.10008.1.2.4.202", kHTJ2K},       // HTJ2K with RPCL Options (Lossless Only)
    {"1.2.840.10008.1.2.4.203", kHTJ2K},       // HTJ2K
    {"1.2.840.10008.1.2.4.110", kJPEGXL},      // JPEG XL Lossless
    {"1.2.840.10008.1.2.4.111", kJPEGXL},      // JPEG XL JPEG Recompression
    {"1.2.840.10008.1.2.4.112", kJPEGXL},      // JPEG XL
    {"1.2.840.10008.1.2.5", kRLE},             // RLE Lossless (PS3.5 8.2.2, Annex G)
}};

} // namespace

std::span<const TCodecRow> CodecRows() { return kRows; }

const TFrameCodec* FindFrameCodec(std::string_view uid)
{
    for (const TCodecRow& row : kRows)
        if (row.TransferSyntaxUID == uid)
            return &row.Codec;
    return nullptr;
}

} // namespace calyxa
