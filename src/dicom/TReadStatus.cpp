/*
 * Gives each read status a short lower-case phrase that can follow a file name and a colon; a
 * value outside the enum gives "unknown".
 */
#include "TReadStatus.h"

namespace calyxa {

std::string_view ReadStatusText(TReadStatus status)
{
    switch (status) {
    case TReadStatus::Done: return "done";
    case TReadStatus::NotAnImage: return "no image in the file";
    case TReadStatus::UnsupportedLayout: return "a layout the reader does not decode";
    case TReadStatus::CutShort: return "data cut short";
    case TReadStatus::Corrupt: return "the decode failed";
    case TReadStatus::TooLarge: return "too large";
    case TReadStatus::CannotOpen: return "cannot be opened";
    }
    return "unknown";
}

} // namespace calyxa
