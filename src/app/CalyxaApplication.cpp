#include "CalyxaApplication.h"

#include "CalyxaPictures.h"
#include "CalyxaVersion.h"

#include <QMessageBox>

#include <exception>

namespace calyxa {

std::function<void(const QString&)> CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;

CalyxaApplication::CalyxaApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Calyxa"));
    setOrganizationName(QStringLiteral("Calyxa")); // the settings: ~/.config/Calyxa/Calyxa.conf
    setApplicationVersion(QString::fromLatin1(kCalyxaVersion));
    // The icon of every window, and the desktop entry the windows belong to (calyxa.desktop).
    setWindowIcon(CalyxaPictures::AppIcon());
    setDesktopFileName(QStringLiteral("calyxa"));
}

namespace {

// The message of the exception being handled. Messages carry paths as the file system's bytes;
// they are shown as local text.
QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void Show(const QString& message)
{
    if (CalyxaApplication::ShowException)
        CalyxaApplication::ShowException(message);
}

} // namespace

bool CalyxaApplication::notify(QObject* receiver, QEvent* event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        message = CurrentExceptionMessage();
    }
    // Outside the catch block: showing the message runs a nested event loop.
    Show(message);
    return false;
}

void CalyxaApplication::Dispatch(const std::function<void()>& handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (...) {
        message = CurrentExceptionMessage();
    }
    Show(message);
}

void CalyxaApplication::ShowExceptionBox(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

} // namespace calyxa
