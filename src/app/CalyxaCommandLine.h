// The viewer's command line: calyxa [SAVE_FOLDER] [--open PATH] [--no-splash], or --help, --version.
// Arguments stay the system's bytes (a path need not be valid text). Read before the application
// object is made, so that --help and --version work without a display.
#pragma once

#include <string>
#include <vector>

namespace calyxa {

class CalyxaCommandLine {
public:
    // arguments: the command line after the program name.
    static CalyxaCommandLine Parse(const std::vector<std::string>& arguments);

    // The text of --help, and the line of --version.
    static std::string HelpText();
    static std::string VersionText();

    std::vector<std::string> Positional; // the first one is the save folder
    std::string OpenPath;                // --open PATH; empty without
    bool NoSplash = false;
    bool Help = false;
    bool Version = false;
    std::string Error; // a usage error in words; empty when the line is sound
};

} // namespace calyxa
