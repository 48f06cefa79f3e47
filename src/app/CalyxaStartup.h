// The start-up of the viewer, in this order: the main window is created (its FormCreate runs), then
// the splash window and the About box, both hidden; the splash is shown modally until it closes
// itself; then the main window is shown maximised (its first showing runs FormShow). The event loop
// that follows is the caller's. A path to open at start is opened while the splash is up. Each step can be replaced, so that tests can watch the order.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calyxa {

class TAboutForm;
class TForm1;
class TSplashForm;

class CalyxaStartup {
public:
    CalyxaStartup();
    ~CalyxaStartup();

    // The steps; the defaults make and show the real windows.
    std::function<std::unique_ptr<TForm1>(std::vector<std::string> arguments)> CreateMainForm;
    std::function<std::unique_ptr<TSplashForm>()> CreateSplash;
    std::function<TAboutForm*(TForm1& mainForm)> CreateAbout; // owned by the main window
    std::function<void(TSplashForm& splash)> ShowSplash;      // returns when the splash has closed
    std::function<void(TForm1& mainForm)> ShowMainForm;

    // Runs the start-up with the command line after the program name (the save folder first).
    void Run(std::vector<std::string> arguments);

    // A path to open at start (--open): scanned and its first picture read while the splash is up,
    // so that the picture is there when the main window shows.
    std::filesystem::path OpenAtStart;
    // No splash (--no-splash): the main window shows at once.
    bool SkipSplash = false;

    // The windows, once made. They live as long as this object; the About box belongs to the
    // main window and goes with it.
    std::unique_ptr<TForm1> MainForm;
    std::unique_ptr<TSplashForm> SplashForm;
    TAboutForm* AboutForm = nullptr;
};

} // namespace calyxa
