// What every command of calyxa-cli shares: its options and operands sorted out of the arguments,
// and its messages on standard error, each beginning "calyxa-cli COMMAND: ".
//
//     TCliContext cli("decode", args);
//     int frame = 0;
//     cli.IntOption("--frame", frame, 0, INT_MAX);
//     if (!cli.Parse(2, 2))
//         return ExitCode::Usage;
//     ... cli.Operand(0) ...
#pragma once

#include "CliExitCode.h"
#include "TCliReadResult.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calyxa::cli {

class TCliContext {
public:
    // command: the command's name in the table; args: the arguments after it.
    TCliContext(std::string_view command, std::span<const std::string> args);

    // Options, declared before Parse. Each is given as "--name VALUE" or "--name=VALUE".
    void IntOption(std::string_view name, int& value, int min, int max);
    void TextOption(std::string_view name, std::string& value);
    // An option without a value: "--name".
    void FlagOption(std::string_view name, bool& value);

    // Sorts the arguments into options and operands; "--" ends the options, and a lone "-" is an
    // operand. On an unknown option, a missing or bad value, or fewer than minOperands or more
    // than maxOperands operands, prints the usage error and returns false.
    bool Parse(size_t minOperands, size_t maxOperands);
    const std::vector<std::string>& Operands() const { return fOperands; }
    const std::string& Operand(size_t i) const { return fOperands.at(i); }

    // Prints "calyxa-cli COMMAND: message" and returns code.
    ExitCode Fail(ExitCode code, std::string_view message) const;
    // Prints the message, the command's usage line and where the help is; returns ExitCode::Usage.
    ExitCode UsageError(std::string_view message) const;
    // Prints why an input failed (nothing when it was done) and returns its code.
    ExitCode Report(const TCliReadResult& result) const;

private:
    struct TOption {
        std::string_view Name;
        std::variant<int*, std::string*, bool*> Target;
        int Min = 0; // the range of an int option
        int Max = 0;
    };

    bool Take(const TOption& option, const std::string& value) const;

    std::string fCommand;
    std::span<const std::string> fArgs;
    std::vector<TOption> fOptions;
    std::vector<std::string> fOperands;
};

} // namespace calyxa::cli
