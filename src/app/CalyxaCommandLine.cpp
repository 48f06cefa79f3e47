/*
 * Turns the arguments after the program name into one CalyxaCommandLine value, and supplies the
 * texts for help and version. Parse goes through the arguments once, left to right, and reports a
 * bad option through Error instead of throwing. Nothing here prints, exits or looks at the file
 * system, so acting on the flags, the paths and the error is left to the caller.
 */
#include "CalyxaCommandLine.h"

#include "CalyxaVersion.h"

namespace calyxa {

// Options and positional arguments may be mixed in any order, and when --open is repeated the last
// one wins. For example, "out --open a.dcm --no-splash" gives Positional {"out"}, OpenPath "a.dcm"
// and NoSplash true.
CalyxaCommandLine CalyxaCommandLine::Parse(const std::vector<std::string>& arguments)
{
    CalyxaCommandLine line;
    bool options = true;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (!options || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            // A save folder of one blank, or a lone "-", is an argument like any other.
            line.Positional.push_back(a);
        } else if (a == "--") {
            // The "--" itself is dropped and everything after it is positional, so a folder named
            // "--help" can be given as "-- --help".
            options = false;
        } else if (a == "--help") {
            line.Help = true;
        } else if (a == "--version") {
            line.Version = true;
        } else if (a == "--no-splash") {
            line.NoSplash = true;
        } else if (a == "--open" || a.compare(0, 7, "--open=") == 0) {
            // The desktop entry runs "calyxa --open %f", where %f vanishes when no file is handed
            // over: a last "--open" (or an empty path) opens nothing.
            if (a == "--open")
                line.OpenPath = i + 1 < arguments.size() ? arguments[++i] : std::string();
            else
                line.OpenPath = a.substr(7);
        } else {
            // Parsing stops at the first unknown option: what was read before it stays in the
            // result and the rest is not looked at, so the fields are complete only while Error is
            // empty.
            line.Error = "unknown option " + a;
            return line;
        }
    }
    return line;
}

std::string CalyxaCommandLine::HelpText()
{
    return "Usage: calyxa [SAVE_FOLDER] [--open PATH] [--no-splash]\n"
           "   or: calyxa --help | --version\n"
           "\n"
           "View the DICOM images of a folder tree: the folders that hold DICOM files are listed, a\n"
           "folder is shown as a grid of thumbnails, and any image in a zoomable view.\n"
           "\n"
           "Arguments:\n"
           "  SAVE_FOLDER    the folder that \"Save Image\" writes the picture shown into, as a JPEG\n"
           "                 file named after its DICOM file; it is made when missing. A relative\n"
           "                 folder is taken from the working folder at start. Without it (or when it\n"
           "                 is empty) \"Save Image\" is not offered.\n"
           "\n"
           "Options:\n"
           "  --open PATH    open PATH at start: a folder is scanned as if chosen with \"Open\n"
           "                 Directory\" and its first folder of DICOM files shown; a DICOM file is\n"
           "                 shown in its folder. The scan runs while the splash window is up.\n"
           "  --no-splash    show the main window at once, without the splash window\n"
           "  --help         show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Keys: Right or Down: next file; Left or Up: previous file (Alt+Right, Alt+Left from the\n"
           "folder list); Home, End: the first, the last file; Space: play or stop; Esc: exit.\n"
           "A folder or a DICOM file dropped on the window opens as with --open.\n"
           "\n"
           "Exit status: 0 when the window was closed, 2 for a usage error.\n";
}

std::string CalyxaCommandLine::VersionText() { return std::string("calyxa ") + kCalyxaVersion + "\n"; }

} // namespace calyxa
