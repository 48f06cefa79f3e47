// How reading one input ended, as calyxa-cli tells it: an exit code and the reason in words.
// This is the one place where the reader's outcome becomes an exit code; every command that
// reads images goes through it, so the same failure gives the same code everywhere.
#pragma once

#include "CliExitCode.h"
#include "TReadFacts.h"

#include <exception>
#include <string>

namespace calyxa {
class TImageIO;
}

namespace calyxa::cli {

class TCliReadResult {
public:
    // After LoadFromFileDICOM of input returned: Done when the reader decoded an image, otherwise
    // the code of its status and "\"<input>\": <the status in words>" (ReadStatusMessage).
    static TCliReadResult Of(TImageIO& io, const std::string& input);
    // The same with the facts of the read taken earlier (the IO object has read on since).
    static TCliReadResult Of(TImageIO& io, const TReadFacts& facts, const std::string& input);
    // After LoadFromFileDICOM of input on io raised e.
    static TCliReadResult Of(TImageIO& io, const std::exception& e, const std::string& input);
    // After a read of input raised e.
    static TCliReadResult Of(const std::exception& e, const std::string& input);

    bool IsDone() const { return Code == ExitCode::Done; }

    ExitCode Code = ExitCode::Done;
    std::string Reason; // empty when done; otherwise names the input
};

} // namespace calyxa::cli
