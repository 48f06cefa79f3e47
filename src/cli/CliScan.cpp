// calyxa-cli scan TREE: the folder rows the viewer lists for a tree, one a line:
// the row's text, a tab, the folder's path (the file system's bytes, as they are).
#include "CliCommands.h"
#include "TCliContext.h"
#include "TDicomScanner.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace calyxa::cli {

ExitCode CliScan(std::span<const std::string> args)
{
    TCliContext cli("scan", args);
    if (!cli.Parse(1, 1))
        return ExitCode::Usage;
    const std::string& tree = cli.Operand(0);
    struct stat st { };
    if (::stat(tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return cli.Fail(ExitCode::NoInput, "\"" + tree + "\" is not a folder");

    TDicomScanner scan;
    scan.FindFilesRecursive(scan.FoundFiles, tree, "*.*");
    scan.GroupDicomFiles();

    std::string out;
    for (size_t row = 0; row < scan.FolderList().size(); ++row) {
        out += scan.RowText(row);
        out += '\t';
        out += scan.FolderList()[row].native();
        out += '\n';
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return cli.Fail(ExitCode::CannotCreate, "cannot write the list to standard output");
    // Files left out do not fail the scan: the list is the one the viewer shows for the tree.
    if (scan.SkippedCount() > 0)
        std::fprintf(stderr, "calyxa-cli scan: %s\n", scan.SkippedMessage().c_str());
    return ExitCode::Done;
}

} // namespace calyxa::cli
