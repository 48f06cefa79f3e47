#include "CalyxaStartup.h"

#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "TAboutForm.h"
#include "TImageStack.h"
#include "TSplashForm.h"

#include <QTimer>

namespace calyxa {

namespace {

// How long the start waits for the first picture, at most, before the window shows without it.
constexpr int kPictureWaitMs = 5000;

} // namespace

CalyxaStartup::CalyxaStartup()
{
    CreateMainForm = [](std::vector<std::string> arguments) { return std::make_unique<TForm1>(std::move(arguments)); };
    CreateSplash = [] { return std::make_unique<TSplashForm>(); };
    CreateAbout = [](TForm1& mainForm) { return new TAboutForm(&mainForm); };
    ShowSplash = [](TSplashForm& splash) { splash.exec(); };
    ShowMainForm = [](TForm1& mainForm) { mainForm.showMaximized(); };
}

CalyxaStartup::~CalyxaStartup()
{
    // The splash first, then the main window with the About box.
    SplashForm.reset();
    MainForm.reset();
    AboutForm = nullptr;
}

void CalyxaStartup::Run(std::vector<std::string> arguments)
{
    MainForm = CreateMainForm(std::move(arguments));
    SplashForm = CreateSplash();
    AboutForm = CreateAbout(*MainForm);
    if (!OpenAtStart.empty()) {
        TForm1* form = MainForm.get();
        const auto open = [form, path = OpenAtStart] {
            CalyxaApplication::Dispatch([&] { form->OpenPath(path); });
            // The picture is read on a worker: the window shows after the splash with it.
            form->Stack->WaitSettled(kPictureWaitMs);
        };
        // The scan runs in the event loop that comes first: the splash's, which stays up until it
        // ends, or without a splash the main window's, which shows at once.
        QTimer::singleShot(0, form, open);
    }
    if (!SkipSplash)
        ShowSplash(*SplashForm);
    ShowMainForm(*MainForm);
}

} // namespace calyxa
