// calyxa-cli as a whole: the help of the program and of every command, the version, and the one
// exit code every command gives a wrong call. The commands are read from the program's help, so
// a new command is held to the same rules without a line here.
#include "CalyxaVersion.h"
#include "RunCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using calyxa::test::RunCli;
using calyxa::test::TCliRun;

namespace {

// Every command must give this same code for a wrong call, so one constant serves the whole file.
constexpr int kUsage = 64;

// The command names the program's help lists under "Commands:".
std::vector<std::string> ListedCommands()
{
    // If the help has no "Commands:" line the result is empty, and loops over it would pass
    // without checking anything. That is why one test below also looks for the known names.
    const TCliRun help = RunCli({"--help"});
    std::istringstream lines(help.out);
    std::vector<std::string> names;
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Commands:") {
            // Set only after the heading has been read, so the heading is not taken for a command.
            inList = true;
        } else if (inList && line.empty()) {
            // The first blank line closes the list, which keeps the options and exit codes further
            // down from being read as commands.
            break;
        } else if (inList) {
            // Reading one word skips the indent and drops the description: "  scan      list the
            // folders" gives "scan".
            std::istringstream words(line);
            std::string name;
            words >> name;
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

TEST(CliProgram, HelpListsTheCommandsAndTheExitCodes)
{
    for (const char* ask : {"--help", "-h"}) {
        SCOPED_TRACE(ask);
        const TCliRun r = RunCli({ask});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: calyxa-cli COMMAND", 0), 0u) << r.out;
        // The leading newline ties each text to the start of a line. Entries without a newline at
        // the end fix only how the line begins.
        for (const char* line : {"\n  decode    decode one frame of a DICOM file into a Netpbm file\n",
                                 "\n  tags      list the data elements of a DICOM file\n",
                                 "\n  scan      list the folders of a tree that hold DICOM files\n",
                                 "\n  export    write every DICOM image of a tree as a JPEG file\n",
                                 "\n  query     search an archive (PACS) for studies\n",
                                 "\n  retrieve  fetch a study or a series from an archive (PACS)\n",
                                 "\nExit codes, the same for every command:\n", "\n   0  done\n", "\n   1  some inputs",
                                 "\n  64  usage error", "\n  65  damaged input", "\n  66  an input cannot be opened",
                                 "\n  69  no image to decode", "\n  70  internal error\n", "\n  71  out of memory\n",
                                 "\n  73  an output cannot be created or written\n",
                                 "\n  77  an archive refused the user name, password or token\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
}

TEST(CliProgram, ReadmeListsTheSameExitCodesAsTheHelp)
{
    std::ifstream file(std::string(CALYXA_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Stops here if the README could not be read; otherwise every row below would be reported as
    // missing.
    ASSERT_FALSE(readme.empty());
    const TCliRun help = RunCli({"--help"});
    // Starting at the heading keeps a number elsewhere in the help from being read as an exit
    // code.
    const size_t table = help.out.find("\nExit codes");
    ASSERT_NE(table, std::string::npos);
    std::istringstream lines(help.out.substr(table));
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int code = -1;
        // A line that does not begin with a number, such as the heading or a blank one, fails the
        // extraction and is skipped.
        std::string meaning;
        if (!(words >> code))
            continue;
        // ws drops the gap after the code and getline takes the rest, spaces included. "   0
        // done" becomes 0 and "done" and is looked up as the table row "| 0 | done |".
        std::getline(words >> std::ws, meaning);
        EXPECT_NE(readme.find("\n| " + std::to_string(code) + " | " + meaning + " |\n"), std::string::npos)
            << code << " " << meaning;
        ++rows;
    }
    // If the layout of the help changed so that no line could be read, the loop would check
    // nothing and pass; this catches it.
    EXPECT_GT(rows, 0);
}

TEST(CliProgram, EveryCommandAnswersItsHelpWhereverItIsAsked)
{
    const std::vector<std::string> names = ListedCommands();
    // Fails if the list was read wrongly or came back empty.
    for (const char* name : {"decode", "tags", "scan", "export", "query", "retrieve"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (const std::string& name : names) {
        // The last two calls are wrong in themselves. The request for help must win over the
        // surplus argument and the unknown option, and still exit with 0.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {name, "--help"}, {name, "-h"}, {name, "some-file", "--help"}, {name, "--no-such-option", "-h"}}) {
            SCOPED_TRACE(args[1] + " " + args.back());
            const TCliRun r = RunCli(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // The command must answer with its own usage; the general one starts with "usage:
            // calyxa-cli COMMAND".
            EXPECT_EQ(r.out.rfind("usage: calyxa-cli " + name + " ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("\nExit codes, the same for every command:\n"), std::string::npos);
        }
    }
}

TEST(CliProgram, VersionIsTheProjectVersion)
{
    const TCliRun r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    // The complete output is compared, so nothing may stand before or after the version line.
    EXPECT_EQ(r.out, std::string("calyxa-cli ") + calyxa::kCalyxaVersion + "\n");
    EXPECT_EQ(r.err, "");
    // Generated from project(VERSION): three numbers.
    const std::string v = calyxa::kCalyxaVersion;
    // Two dots and nothing but digits around them: a suffix such as "-beta" would fail the next
    // check.
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
    EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
}

TEST(CliProgram, EveryWrongCallGetsTheUsageCode)
{
    // The empty first entry is a call without any argument. The --frame entries cover a missing
    // value, a word, a negative number and a number with trailing text.
    std::vector<std::vector<std::string>> calls = {
        {},
        {"no-such-command"},
        {"--no-such-option"},
        {"decode", "in.dcm"},
        {"decode", "in.dcm", "out.pnm", "extra"},
        {"decode", "in.dcm", "out.pnm", "--frame"},
        {"decode", "in.dcm", "out.pnm", "--frame", "x"},
        {"decode", "in.dcm", "out.pnm", "--frame", "-1"},
        {"decode", "in.dcm", "out.pnm", "--frame=3x"},
        {"tags"},
        {"tags", "a.dcm", "b.dcm"},
        {"tags", "--frame", "1", "a.dcm"}, // another command's option
        {"scan"},
        {"scan", "a", "b"},
    };
    // Adds the unknown option to each command the help lists, so a new command is covered as soon
    // as it appears there.
    for (const std::string& name : ListedCommands())
        calls.push_back({name, "--no-such-option"});
    for (const auto& args : calls) {
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const TCliRun r = RunCli(args);
        EXPECT_EQ(r.status, kUsage);
        EXPECT_EQ(r.out, ""); // the usage goes to standard error
        // Only the start of the program's name is fixed here, because a message may go on with the
        // name of the command.
        EXPECT_EQ(r.err.rfind("calyxa-cli", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: calyxa-cli "), std::string::npos) << r.err;
    }
    EXPECT_NE(RunCli({"no-such-command"}).err.find("unknown command \"no-such-command\""), std::string::npos);
}

TEST(CliProgram, DoubleDashEndsTheOptions)
{
    // After "--", "--help" is a file name like any other: it cannot be opened.
    const TCliRun r = RunCli({"tags", "--", "--help"});
    // 66 proves that the argument was taken for an input; read as an option it would have printed
    // the help and given 0.
    EXPECT_EQ(r.status, 66) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("/--help\". "), std::string::npos) << r.err;
}
