// The application object. Its event dispatch is the program's default exception handler: an
// exception that leaves any event handler or slot is shown to the user, and the program goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace calyxa {

class CalyxaApplication : public QApplication {
    Q_OBJECT
public:
    CalyxaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of an exception that reached the event loop (by default in a modal
    // message box). Replaceable, so that tests can collect the messages instead.
    static std::function<void(const QString& message)> ShowException;

    // The default of ShowException.
    static void ShowExceptionBox(const QString& message);

    // Runs one of the program's handlers; an exception that leaves it is shown by ShowException and
    // the program goes on. The window's handlers are bound through this, so that an exception is
    // handled where it leaves the program's code and never unwinds through the toolkit's frames
    // (which are built without exception support); notify() catches whatever else gets out.
    static void Dispatch(const std::function<void()>& handler);
};

} // namespace calyxa
