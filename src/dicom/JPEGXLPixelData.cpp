#include "JPEGXLPixelData.h"

namespace calyxa {

void DecodeJPEGXLFrame(TDICOMContext& ctx, std::span<const uint8_t>) { ctx.SetStatus(TReadStatus::UnsupportedLayout); }

} // namespace calyxa
