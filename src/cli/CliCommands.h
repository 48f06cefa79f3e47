// The commands of calyxa-cli. A command is a handler in a file of its own (Cli<Name>.cpp) and one
// row of the table in CliCommands.cpp; main() answers --help, COMMAND --help and --version for
// every command, so a handler sees only its own arguments.
#pragma once

#include "CliExitCode.h"

#include <span>
#include <string>
#include <string_view>

namespace calyxa::cli {

// Runs one command. args: the arguments after the command's name (never a --help before "--").
using TCliHandler = ExitCode (*)(std::span<const std::string> args);

struct TCliCommand {
    std::string_view Name;    // as typed: "decode"
    std::string_view Summary; // one line for the program's help
    std::string_view Usage;   // the arguments after the name: "FILE OUT [--frame N]"
    std::string_view Details; // further lines of COMMAND --help, each ending in a newline (may be empty)
    TCliHandler Handler;
};

// The handlers, one file each.
ExitCode CliDecode(std::span<const std::string> args);
ExitCode CliTags(std::span<const std::string> args);
ExitCode CliScan(std::span<const std::string> args);
ExitCode CliSeries(std::span<const std::string> args);
ExitCode CliExport(std::span<const std::string> args);
ExitCode CliThumbs(std::span<const std::string> args);
ExitCode CliQuery(std::span<const std::string> args);
ExitCode CliRetrieve(std::span<const std::string> args);

// Every command, in the order the help lists them.
std::span<const TCliCommand> CliCommandTable();
// The command of that name, or nullptr.
const TCliCommand* FindCliCommand(std::string_view name);

} // namespace calyxa::cli
