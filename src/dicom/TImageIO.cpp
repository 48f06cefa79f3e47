#include "TImageIO.h"

#include "DicomReader.h"
#include "TFileStream.h"

namespace calyxa {

TImageIO::TImageIO() : fBitmap(&fOwnBitmap) {}

TImageIO::TImageIO(TIEBitmap* attached) : fBitmap(attached) {}

void TImageIO::LoadFromFileDICOM(const std::filesystem::path& fileName)
{
    Aborting = true;
    TProgressRec progress{&Aborting};
    if (!fBitmap)
        return;
    Params.ResetInfo();
    TFileStream file(fileName, TFileStream::TMode::fmOpenRead); // raises "Cannot open file ..."
    Aborting = false;
    fBitmap->RemoveAlphaChannel();
    ParseDicomStream(file, Params, fBitmap, progress, false);
    Params.FileName = fileName;
    Params.FileType = ioDICOM;
    if (OnUpdate)
        OnUpdate();
}

void TImageIO::LoadFromStreamDICOM(TStream& stream)
{
    Aborting = false;
    TProgressRec progress{&Aborting};
    if (!fBitmap)
        return;
    Params.ResetInfo();
    fBitmap->RemoveAlphaChannel();
    ParseDicomStream(stream, Params, fBitmap, progress, false);
    Params.FileName.clear();
    Params.FileType = ioDICOM;
    if (OnUpdate)
        OnUpdate();
}

} // namespace calyxa
