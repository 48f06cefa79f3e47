// The exit codes of calyxa-cli, one set for every command: the same reason gives the same code
// whichever command meets it. The numbers are those of <sysexits.h> where it has one for the
// reason, so a script can tell a wrong call from a bad input from a full disk.
#pragma once

namespace calyxa::cli {

enum class ExitCode : int {
    Done = 0,
    Partial = 1,       // a command over many inputs: some failed (each named on stderr), the rest were done
    Usage = 64,        // EX_USAGE: unknown command or option, missing or extra arguments, a bad value
    DataError = 65,    // EX_DATAERR: the input is damaged, its decode failed
    NoInput = 66,      // EX_NOINPUT: an input cannot be opened
    Unsupported = 69,  // EX_UNAVAILABLE: the input holds no image this program decodes
    Unavailable = 69,  // EX_UNAVAILABLE too: an archive cannot be reached or stopped answering
    Internal = 70,     // EX_SOFTWARE: a fault of the program itself
    OutOfMemory = 71,  // EX_OSERR: memory ran out or was refused
    CannotCreate = 73, // EX_CANTCREAT: an output cannot be created or written
    NoPermission = 77, // EX_NOPERM: an archive refused the user name, password or token
};

// The meaning of each code as the help prints it.
struct TExitCodeText {
    ExitCode Code;
    const char* Meaning;
};

inline constexpr TExitCodeText kExitCodeTexts[] = {
    {ExitCode::Done, "done"},
    {ExitCode::Partial, "some inputs of a command over many failed (each named on standard error), the rest were done"},
    {ExitCode::Usage, "usage error: unknown command or option, missing or extra arguments, a bad option value"},
    {ExitCode::DataError, "damaged input: its data is cut short or corrupt, the decode failed"},
    {ExitCode::NoInput, "an input cannot be opened: missing, unreadable, or not the file or folder asked for"},
    {ExitCode::Unsupported,
     "no image to decode: no pixel data, or a layout the reader does not decode; or an archive "
     "cannot be reached or stopped answering"},
    {ExitCode::Internal, "internal error"},
    {ExitCode::OutOfMemory, "out of memory"},
    {ExitCode::CannotCreate, "an output cannot be created or written"},
    {ExitCode::NoPermission, "an archive refused the user name, password or token"},
};

} // namespace calyxa::cli
