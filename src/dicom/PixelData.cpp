#include "PixelData.h"

namespace calyxa {
void ReadPixelData(TDICOMContext&) {}
void DecodeNativePixelData(TDICOMContext&) {}
void MapValues16(TDICOMContext&) {}
void MapValues8(TDICOMContext&) {}
void InvertMonochrome1_16(TDICOMContext&) {}
void InvertMonochrome1_8(TDICOMContext&) {}
} // namespace calyxa
