#include "TImageIO.h"

#include "DicomReader.h"
#include "Errors.h"
#include "TFileStream.h"

#include <new>

namespace calyxa {

TImageIO::TImageIO() : fBitmap(&fOwnBitmap) {}

TImageIO::TImageIO(TIEBitmap* attached) : fBitmap(attached) {}

void TImageIO::Parse(TStream& stream)
{
    TProgressRec progress{&Aborting, &Status};
    try {
        ParseDicomStream(stream, Params, fBitmap, progress, false);
    } catch (const EOutOfMemory&) {
        Status = TReadStatus::TooLarge;
        throw;
    } catch (const std::bad_alloc&) {
        Status = TReadStatus::TooLarge;
        throw;
    } catch (...) {
        Status = TReadStatus::Corrupt;
        throw;
    }
}

void TImageIO::LoadFromFileDICOM(const std::filesystem::path& fileName)
{
    Aborting = true;
    Status = TReadStatus::CannotOpen;
    if (!fBitmap)
        return;
    Params.ResetInfo();
    TFileStream file(fileName, TFileStream::TMode::fmOpenRead); // raises "Cannot open file ..."
    Aborting = false;
    fBitmap->RemoveAlphaChannel();
    Parse(file);
    Params.FileName = fileName;
    Params.FileType = ioDICOM;
    if (OnUpdate)
        OnUpdate();
}

void TImageIO::LoadFromStreamDICOM(TStream& stream)
{
    Aborting = false;
    Status = TReadStatus::NotAnImage;
    if (!fBitmap)
        return;
    Params.ResetInfo();
    fBitmap->RemoveAlphaChannel();
    Parse(stream);
    Params.FileName.clear();
    Params.FileType = ioDICOM;
    if (OnUpdate)
        OnUpdate();
}

} // namespace calyxa
