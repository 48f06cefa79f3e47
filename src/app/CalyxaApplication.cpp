#include "CalyxaApplication.h"

#include <QMessageBox>

#include <exception>

namespace calyxa {

std::function<void(const QString&)> CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;

CalyxaApplication::CalyxaApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Calyxa"));
    setApplicationVersion(QStringLiteral("1.0.1"));
}

bool CalyxaApplication::notify(QObject* receiver, QEvent* event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // Messages carry paths as the file system's bytes; show them as local text.
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Outside the catch blocks: showing the message runs a nested event loop.
    if (ShowException)
        ShowException(message);
    return false;
}

void CalyxaApplication::ShowExceptionBox(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

} // namespace calyxa
