#include "TCliReadResult.h"

#include "Errors.h"
#include "TImageIO.h"
#include "TReadStatus.h"

#include <new>

namespace calyxa::cli {

namespace {

std::string Quoted(const std::string& input) { return "\"" + input + "\""; }

} // namespace

TCliReadResult TCliReadResult::Of(TImageIO& io, const std::string& input)
{
    // The reader's status says why a read that returned has no image; the buffer may still hold
    // something then (the undecoded bytes of a compression without a decoder here), so it is not
    // consulted but as a last check.
    const auto failed = [&](ExitCode code, TReadStatus status) {
        return TCliReadResult{code, Quoted(input) + ": " + std::string(ReadStatusText(status))};
    };
    switch (io.Status) {
    case TReadStatus::Done: break;
    case TReadStatus::NotAnImage:
    case TReadStatus::UnsupportedLayout: return failed(ExitCode::Unsupported, io.Status);
    case TReadStatus::CutShort:
    case TReadStatus::Corrupt: return failed(ExitCode::DataError, io.Status);
    case TReadStatus::TooLarge: return failed(ExitCode::OutOfMemory, io.Status);
    case TReadStatus::CannotOpen: return failed(ExitCode::NoInput, io.Status);
    }
    const TIEBitmap* bmp = io.IEBitmap();
    if (!bmp || bmp->PixelFormat() == TIEPixelFormat::ienull || bmp->IsEmpty())
        return failed(ExitCode::Unsupported, TReadStatus::NotAnImage);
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
