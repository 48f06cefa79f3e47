/*
 * Turns what a read left in the IO object, or the exception it raised, into one exit code and
 * reason. After a normal return the status decides first, and then the bitmap itself is checked.
 * For exceptions the dynamic type decides: the overload with the IO object words the out-of-memory
 * case from the reader's facts and passes all others to the one without it.
 */
#include "TCliReadResult.h"

#include "Errors.h"
#include "TImageIO.h"

#include <new>

namespace calyxa::cli {

namespace {

std::string Quoted(const std::string& input) { return "\"" + input + "\""; }

} // namespace

TCliReadResult TCliReadResult::Of(TImageIO& io, const std::string& input) { return Of(io, io.ReadFacts(input), input); }

TCliReadResult TCliReadResult::Of(TImageIO& io, const TReadFacts& facts, const std::string& input)
{
    const std::string why = Quoted(input) + ": " + ReadStatusMessage(io.Status, facts);
    switch (io.Status) {
    // Done only leaves the switch; the checks below can still turn it into a failure.
    case TReadStatus::Done: break;
    case TReadStatus::CannotOpen: return {ExitCode::NoInput, why};
    case TReadStatus::CutShort:
    case TReadStatus::Corrupt: return {ExitCode::DataError, why};
    case TReadStatus::NotAnImage:
    case TReadStatus::UnsupportedLayout: return {ExitCode::Unsupported, why};
    case TReadStatus::TooLarge: return {ExitCode::OutOfMemory, why};
    }
    // A failed decode the status does not name is damaged data all the same.
    if (io.Aborting)
        return {ExitCode::DataError, Quoted(input) + ": " + std::string(ReadStatusText(TReadStatus::Corrupt))};
    // A read can end without an error and still leave no picture, so a missing, formatless or
    // empty bitmap counts as not an image.
    const TIEBitmap* bmp = io.IEBitmap();
    if (!bmp || bmp->PixelFormat() == TIEPixelFormat::ienull || bmp->IsEmpty())
        return {ExitCode::Unsupported, Quoted(input) + ": " + std::string(ReadStatusText(TReadStatus::NotAnImage))};
    // The member defaults mean success: code Done and no reason.
    return {};
}

// Memory errors must be caught here, since the overload called at the end would only say "out of
// memory".
TCliReadResult TCliReadResult::Of(TImageIO& io, const std::exception& e, const std::string& input)
{
    // Refused as too large: the reader's words, which weigh the declared size against the file.
    if (dynamic_cast<const EOutOfMemory*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
        return {ExitCode::OutOfMemory,
                Quoted(input) + ": " + ReadStatusMessage(TReadStatus::TooLarge, io.ReadFacts(input))};
    return Of(e, input);
}

// The order of the tests matters: open and create errors come before EStreamError, so one that is
// also a stream error keeps its own code. What matches no test ends as Internal.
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
