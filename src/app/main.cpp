// calyxa: the DICOM viewer. The first argument is the folder that saved JPEG files go to.
#include "CalyxaApplication.h"
#include "CalyxaStartup.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    calyxa::CalyxaApplication app(argc, argv);

    // The arguments Qt did not take for itself, as the system's bytes. The main window, the splash
    // and the About box are made; the splash is shown until it closes itself; the main window
    // opens maximised.
    calyxa::CalyxaStartup startup;
    startup.Run(std::vector<std::string>(argv + 1, argv + argc));
    return app.exec();
}
