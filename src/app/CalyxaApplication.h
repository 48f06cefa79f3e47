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
};

} // namespace calyxa
