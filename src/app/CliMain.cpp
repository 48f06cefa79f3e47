// calyxa-cli: the headless tool beside the viewer.
#include <cstdio>
#include <cstring>

// Dispatches on the first argument to one of three subcommand handlers, whose return value becomes
// the exit status; a lacking or unknown command prints the usage on standard error and gives 1.
int CliDecode(int argc, char** argv);
int CliTags(int argc, char** argv);
int CliScan(int argc, char** argv);

namespace {

void Usage(FILE* out)
{
    std::fputs("usage: calyxa-cli COMMAND ...\n"
               "  decode FILE OUT [--frame N]   decode one frame of a DICOM file into a Netpbm file\n"
               "  tags FILE                     list the data elements of a DICOM file\n"
               "  scan TREE                     list the folders of a tree that hold DICOM files\n"
               "Each command takes --help.\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the comparisons: with no argument argv[1] is null, which strcmp cannot take.
    if (argc < 2) {
        Usage(stderr);
        return 1;
    }
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0) {
        Usage(stdout);
        return 0;
    }
    // The handler sees the command as its argv[0]: "calyxa-cli decode a b" arrives here with argc
    // 4 and is passed on with 3.
    if (std::strcmp(cmd, "decode") == 0)
        return CliDecode(argc - 1, argv + 1);
    if (std::strcmp(cmd, "tags") == 0)
        return CliTags(argc - 1, argv + 1);
    if (std::strcmp(cmd, "scan") == 0)
        return CliScan(argc - 1, argv + 1);
    std::fprintf(stderr, "calyxa-cli: unknown command \"%s\"\n", cmd);
    Usage(stderr);
    return 1;
}
