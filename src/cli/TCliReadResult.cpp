#include "TCliReadResult.h"

#include "Errors.h"
#include "TImageIO.h"

#include <new>

namespace calyxa::cli {

namespace {

std::string Quoted(const std::string& input) { return "\"" + input + "\""; }

} // namespace

TCliReadResult TCliReadResult::Of(TImageIO& io, const std::string& input)
{
    // The reader tells a failed decode only by Aborting: every such failure is damaged data.
    if (io.Aborting)
        return {ExitCode::DataError, Quoted(input) + ": the image data is damaged, the decode failed"};
    // The reader leaves the buffer empty, without a failure, when the file has no pixel data or
    // pixel data of a layout it does not decode (32-bit samples, for one).
    const TIEBitmap* bmp = io.IEBitmap();
    if (!bmp || bmp->PixelFormat() == TIEPixelFormat::ienull || bmp->IsEmpty())
        return {ExitCode::Unsupported,
                Quoted(input) + ": no image to decode (no pixel data, or a layout the reader does not decode)"};
    return {};
}

TCliReadResult TCliReadResult::Of(const std::exception& e, const std::string& input)
{
    // The messages of these name the file already.
    if (dynamic_cast<const EFOpenError*>(&e))
        return {ExitCode::NoInput, e.what()};
    if (dynamic_cast<const EFCreateError*>(&e))
        return {ExitCode::CannotCreate, e.what()};
    if (dynamic_cast<const EOutOfMemory*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
        return {ExitCode::OutOfMemory, Quoted(input) + ": out of memory"};
    if (dynamic_cast<const EStreamError*>(&e))
        return {ExitCode::DataError, Quoted(input) + ": " + e.what()};
    return {ExitCode::Internal, Quoted(input) + ": internal error: " + e.what()};
}

} // namespace calyxa::cli
