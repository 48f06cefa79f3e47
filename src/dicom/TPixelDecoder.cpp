#include "TPixelDecoder.h"

#include "NativePixelData.h"
#include "TransferSyntax.h"

#include <array>

namespace calyxa {

namespace {

// A native value holds every frame: the selected one is found in it.
void DecodeNativeValue(TImageRead& ctx) { DecodeNativePixelData(ctx, true); }

constexpr TPixelDecoder kNative{.Value = DecodeNativeValue};
// The codec registry holds the syntax's codec (FindFrameCodec).
constexpr TPixelDecoder kCodec{.Codec = true};

struct TDecoderRow {
    std::string_view UID;
    TPixelDecoder Decoder;
};

// The syntaxes with a decoder here; a known syntax without a row (video) has none.
constexpr std::array<TDecoderRow, 19> kDecoders = {{
    {"1.2.840.10008.1.2", kNative},      {"1.2.840.10008.1.2.1", kNative},    {"1.2.840.10008.1.2.1.99", kNative},
    {"1.2.840.10008.1.2.2", kNative},    {"1.2.840.10008.1.2.4.50", kCodec},  {"1.2.840.10008.1.2.4.51", kCodec},
    {"1.2.840.10008.1.2.4.57", kCodec},  {"1.2.840.10008.1.2.4.70", kCodec},  {"1.2.840.10008.1.2.4.80", kCodec},
    {"1.2.840.10008.1.2.4.81", kCodec},  {"1.2.840.10008.1.2.4.90", kCodec},  {"1.2.840.10008.1.2.4.91", kCodec},
    {"1.2.840.10008.1.2.4.201", kCodec}, {"1.2.840.10008.1.2.4.202", kCodec}, {"1.2.840.10008.1.2.4.203", kCodec},
    {"1.2.840.10008.1.2.4.110", kCodec}, {"1.2.840.10008.1.2.4.111", kCodec}, {"1.2.840.10008.1.2.4.112", kCodec},
    {"1.2.840.10008.1.2.5", kCodec},
}};

} // namespace

TPixelDecoder PixelDecoderOf(std::string_view uid)
{
    for (const TDecoderRow& row : kDecoders)
        if (row.UID == uid)
            return row.Decoder;
    return FindTransferSyntax(uid) ? TPixelDecoder{} : kNative;
}

} // namespace calyxa
