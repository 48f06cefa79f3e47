#include "EncapsulatedPixelData.h"

#include "PixelData.h"

namespace calyxa {

void ReadEncapsulatedPixelData(TDICOMContext& ctx) { ctx.SetAborting(); }

void DecodeFrameByTransferSyntax(TDICOMContext& ctx) { DecodeNativePixelData(ctx); }

void DecodeRLESegment(TStream&, std::span<uint8_t>, int64_t) {}

} // namespace calyxa
