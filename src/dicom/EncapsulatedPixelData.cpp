#include "EncapsulatedPixelData.h"

namespace calyxa {

void ReadEncapsulatedPixelData(TDICOMContext& ctx) { ctx.SetAborting(); }

void DecodeRLESegment(TStream&, std::span<uint8_t>, int64_t) {}

} // namespace calyxa
