// calyxa: the DICOM viewer. The first argument is the folder that saved JPEG files go to.
#include "CalyxaApplication.h"
#include "MainUnit.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    calyxa::CalyxaApplication app(argc, argv);

    // The arguments Qt did not take for itself, as the system's bytes.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    calyxa::TForm1 form(std::move(arguments));

    // The window opens maximised; its first showing finishes the start-up.
    form.show();
    return app.exec();
}
