// calyxa-cli: the headless tool beside the viewer. Finds the command in the table, answers the
// help and the version for every command in one place, and turns what escapes a handler into an
// exit code.
#include "CalyxaVersion.h"
#include "CliCommands.h"
#include "CliExitCode.h"
#include "Errors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using namespace calyxa;
using namespace calyxa::cli;

namespace {

void Print(FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

void PrintExitCodes(FILE* out)
{
    Print(out, "\nExit codes, the same for every command:\n");
    for (const TExitCodeText& e : kExitCodeTexts)
        std::fprintf(out, "  %2d  %s\n", static_cast<int>(e.Code), e.Meaning);
}

void PrintProgramHelp()
{
    FILE* out = stdout;
    Print(out,
          "usage: calyxa-cli COMMAND [ARGUMENTS]\n"
          "       calyxa-cli COMMAND --help\n"
          "       calyxa-cli --help | --version\n"
          "\nCommands:\n");
    size_t width = 0;
    for (const TCliCommand& c : CliCommandTable())
        width = std::max(width, c.Name.size());
    for (const TCliCommand& c : CliCommandTable())
        std::fprintf(out, "  %-*.*s  %.*s\n", static_cast<int>(width), static_cast<int>(c.Name.size()), c.Name.data(),
                     static_cast<int>(c.Summary.size()), c.Summary.data());
    PrintExitCodes(out);
}

void PrintCommandHelp(const TCliCommand& c)
{
    std::printf("usage: calyxa-cli %.*s %.*s\n", static_cast<int>(c.Name.size()), c.Name.data(),
                static_cast<int>(c.Usage.size()), c.Usage.data());
    std::string summary(c.Summary);
    if (!summary.empty())
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::printf("%s.\n", summary.c_str());
    Print(stdout, c.Details);
    PrintExitCodes(stdout);
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// True when one of the arguments, before a "--" that ends the options, asks for help.
bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (IsHelp(a))
            return true;
    }
    return false;
}

ExitCode ProgramUsageError(const std::string& message)
{
    std::fprintf(stderr, "calyxa-cli: %s\nusage: calyxa-cli COMMAND [ARGUMENTS]\ncommands:", message.c_str());
    for (const TCliCommand& c : CliCommandTable())
        std::fprintf(stderr, " %.*s", static_cast<int>(c.Name.size()), c.Name.data());
    std::fputs("\nTry \"calyxa-cli --help\".\n", stderr);
    return ExitCode::Usage;
}

ExitCode Run(int argc, char** argv)
{
    if (argc < 2)
        return ProgramUsageError("no command given");
    const std::string first = argv[1];
    if (IsHelp(first)) {
        PrintProgramHelp();
        return ExitCode::Done;
    }
    if (first == "--version") {
        std::printf("calyxa-cli %s\n", kCalyxaVersion);
        return ExitCode::Done;
    }
    const TCliCommand* command = FindCliCommand(first);
    if (!command)
        return ProgramUsageError((first.starts_with('-') ? "unknown option \"" : "unknown command \"") + first + "\"");

    const std::vector<std::string> args(argv + 2, argv + argc);
    if (AsksForHelp(args)) {
        PrintCommandHelp(*command);
        return ExitCode::Done;
    }
    return command->Handler(args);
}

} // namespace

int main(int argc, char** argv)
{
    ExitCode code = ExitCode::Internal;
    // What a handler does not turn into an exit code itself ends here.
    try {
        code = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("calyxa-cli: out of memory\n", stderr);
        code = ExitCode::OutOfMemory;
    } catch (const EOutOfMemory&) {
        std::fputs("calyxa-cli: out of memory\n", stderr);
        code = ExitCode::OutOfMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calyxa-cli: internal error: %s\n", e.what());
        code = ExitCode::Internal;
    }
    // Output that could not be written fails the run, whatever the command made of it.
    if (std::fflush(stdout) != 0 && code == ExitCode::Done) {
        std::perror("calyxa-cli: standard output");
        return static_cast<int>(ExitCode::CannotCreate);
    }
    return static_cast<int>(code);
}
