// calyxa: the DICOM viewer. calyxa [SAVE_FOLDER] [--open PATH] [--no-splash]; --help, --version.
#include "CalyxaApplication.h"
#include "CalyxaCommandLine.h"
#include "CalyxaStartup.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // --help and --version answer before the application object is made: they need no display.
    // The toolkit's own options (-platform, ...) are read by the application object below.
    bool ownOptionsOnly = true;
    for (int i = 1; i < argc && ownOptionsOnly; ++i)
        ownOptionsOnly = std::string(argv[i]) == "--help" || std::string(argv[i]) == "--version";
    if (argc > 1 && ownOptionsOnly) {
        const calyxa::CalyxaCommandLine line = calyxa::CalyxaCommandLine::Parse(
            std::vector<std::string>(argv + 1, argv + argc));
        std::fputs(line.Help ? calyxa::CalyxaCommandLine::HelpText().c_str()
                             : calyxa::CalyxaCommandLine::VersionText().c_str(),
                   stdout);
        return 0;
    }

    calyxa::CalyxaApplication app(argc, argv);

    // The arguments Qt did not take for itself, as the system's bytes.
    const calyxa::CalyxaCommandLine line = calyxa::CalyxaCommandLine::Parse(
        std::vector<std::string>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        std::fprintf(stderr, "calyxa: %s\nTry 'calyxa --help'.\n", line.Error.c_str());
        return 2;
    }
    if (line.Help || line.Version) {
        std::fputs(line.Help ? calyxa::CalyxaCommandLine::HelpText().c_str()
                             : calyxa::CalyxaCommandLine::VersionText().c_str(),
                   stdout);
        return 0;
    }

    // The main window, the splash and the About box are made; the splash is shown until it closes
    // itself (a path to open is opened meanwhile); the main window opens maximised.
    calyxa::CalyxaStartup startup;
    startup.OpenAtStart = line.OpenPath;
    startup.SkipSplash = line.NoSplash;
    startup.Run(line.Positional);
    return app.exec();
}
