// calyxa-cli scan TREE: the folder rows the viewer lists for a tree, one a line:
// the row's text, a tab, the folder's path (the file system's bytes, as they are).
#include "TDicomScanner.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

void ScanUsage(FILE* out)
{
    std::fputs("usage: calyxa-cli scan TREE\n"
               "Lists the folders below TREE that hold DICOM files, as the viewer's folder list shows\n"
               "them: one line per folder, \"Folder:N files (COUNT)\", a tab, the folder's path.\n"
               "Files that cannot be opened are left out and reported on standard error.\n",
               out);
}

} // namespace

int CliScan(int argc, char** argv)
{
    // argv[0] is "scan".
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        ScanUsage(stdout);
        return 0;
    }
    if (argc != 2) {
        ScanUsage(stderr);
        return 1;
    }
    const char* tree = argv[1];
    struct stat st {};
    if (::stat(tree, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "calyxa-cli scan: \"%s\" is not a folder\n", tree);
        return 1;
    }

    calyxa::TDicomScanner scan;
    scan.FindFilesRecursive(scan.FoundFiles, tree, "*.*");
    scan.GroupDicomFiles();

    std::string out;
    for (size_t row = 0; row < scan.FolderList().size(); ++row) {
        out += scan.RowText(row);
        out += '\t';
        out += scan.FolderList()[row].native();
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::perror("calyxa-cli scan");
        return 1;
    }
    if (scan.SkippedCount() > 0)
        std::fprintf(stderr, "calyxa-cli scan: %s\n", scan.SkippedMessage().c_str());
    return 0;
}
