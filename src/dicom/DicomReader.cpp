#include "DicomReader.h"

namespace calyxa {
bool IsDicomStream(TStream&) { return false; }
void ParseDicomStream(TStream&, TIOParamsVals&, TIEBitmap*, TProgressRec&, bool) {}
int DicomStreamFrameCount(TStream&) { return 0; }
int DicomFileFrameCount(const std::filesystem::path&) { return 0; }
} // namespace calyxa
