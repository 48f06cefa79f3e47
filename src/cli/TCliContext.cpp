/*
 * Sorts a command's arguments into the caller's variables and a list of operands, and prints its
 * errors. The option methods record pointers to those variables, so they must be called before
 * Parse and the variables must still exist while it runs. Parse walks the arguments once and hands
 * each value to Take. Every failure in either has been printed through UsageError by the time
 * false comes back, so the caller need only return the exit code.
 */
#include "TCliContext.h"

#include "CliCommands.h"

#include <charconv>
#include <climits>
#include <cstdio>

namespace calyxa::cli {

// The command name is copied, but args is kept as a span, so the strings behind it must live until
// Parse has run.
TCliContext::TCliContext(std::string_view command, std::span<const std::string> args) : fCommand(command), fArgs(args)
{
}

void TCliContext::IntOption(std::string_view name, int& value, int min, int max)
{
    // The name is stored as a view, so its characters must stay alive as well; a string literal
    // does.
    fOptions.push_back({name, &value, min, max});
}

void TCliContext::TextOption(std::string_view name, std::string& value) { fOptions.push_back({name, &value}); }

void TCliContext::FlagOption(std::string_view name, bool& value) { fOptions.push_back({name, &value}); }

bool TCliContext::Parse(size_t minOperands, size_t maxOperands)
{
    // Only the operands start afresh; option variables keep what an earlier Parse wrote.
    fOperands.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < fArgs.size(); ++i) {
        const std::string& arg = fArgs[i];
        // A negative number such as "-5" standing alone is looked up as an option, unless "--"
        // came before it.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            fOperands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t eq = arg.find('=');
        // With no "=", eq is npos and the whole argument is the name; "--frame=3" gives "--frame".
        const std::string_view name = std::string_view(arg).substr(0, eq);
        const TOption* option = nullptr;
        // The loop runs to the end, so of two options declared with the same name the later one is
        // used.
        for (const TOption& o : fOptions)
            if (o.Name == name)
                option = &o;
        if (!option) {
            UsageError("unknown option \"" + std::string(name) + "\"");
            return false;
        }
        if (std::holds_alternative<bool*>(option->Target)) {
            if (eq != std::string::npos) {
                UsageError(std::string(name) + " takes no value");
                return false;
            }
            *std::get<bool*>(option->Target) = true;
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < fArgs.size()) {
            // The next argument is taken whatever it looks like, even "--" or another option's
            // name. Advancing i keeps it from being read again as an operand.
            value = fArgs[++i];
        } else {
            UsageError(std::string(name) + " needs a value");
            return false;
        }
        // Values are stored as they are met, so a repeated option ends with its last value, and
        // options before a failing one have already changed their variables.
        if (!Take(*option, value))
            return false;
    }
    if (fOperands.size() < minOperands) {
        UsageError("too few arguments");
        return false;
    }
    if (fOperands.size() > maxOperands) {
        UsageError("too many arguments");
        return false;
    }
    return true;
}

bool TCliContext::Take(const TOption& option, const std::string& value) const
{
    if (std::string* const* text = std::get_if<std::string*>(&option.Target)) {
        **text = value;
        return true;
    }
    int number = 0;
    const char* end = value.data() + value.size();
    const auto res = std::from_chars(value.data(), end, number);
    // from_chars reports an error for empty text and for numbers too big for int, but stops
    // quietly at the first character that does not fit. Comparing ptr with end is what rejects
    // "12x".
    if (res.ec != std::errc() || res.ptr != end || number < option.Min || number > option.Max) {
        // INT_MAX as the maximum is worded as no upper limit: 0 to INT_MAX reads "of 0 or more", 1
        // to 5 reads "from 1 to 5".
        const std::string range = option.Max == INT_MAX
            ? "of " + std::to_string(option.Min) + " or more"
            : "from " + std::to_string(option.Min) + " to " + std::to_string(option.Max);
        UsageError(std::string(option.Name) + ": \"" + value + "\" is not a whole number " + range);
        return false;
    }
    *std::get<int*>(option.Target) = number;
    return true;
}

ExitCode TCliContext::Fail(ExitCode code, std::string_view message) const
{
    // A string_view need not end in NUL, so its length is passed as the precision.
    std::fprintf(stderr, "calyxa-cli %s: %.*s\n", fCommand.c_str(), static_cast<int>(message.size()), message.data());
    return code;
}

ExitCode TCliContext::UsageError(std::string_view message) const
{
    Fail(ExitCode::Usage, message);
    // A name that is not found still gets its message; the usage line then shows nothing after the
    // command.
    const TCliCommand* command = FindCliCommand(fCommand);
    const std::string_view usage = command ? command->Usage : std::string_view();
    std::fprintf(stderr, "usage: calyxa-cli %s %.*s\nTry \"calyxa-cli %s --help\".\n", fCommand.c_str(),
                 static_cast<int>(usage.size()), usage.data(), fCommand.c_str());
    return ExitCode::Usage;
}

ExitCode TCliContext::Report(const TCliReadResult& result) const
{
    if (!result.IsDone())
        Fail(result.Code, result.Reason);
    return result.Code;
}

} // namespace calyxa::cli
