// The splash window: a borderless picture shown modally at start-up, before the main window. It
// closes itself on the third tick of its one-second timer after it last became the active window,
// or, while a scan runs behind it (Busy), once the scan has ended. Meanwhile it shows the scan's
// progress in a line at its foot, and Esc cancels the scan.
#pragma once

#include "TPictureDialog.h"

#include <functional>

class QLabel;
class QTimer;

namespace calyxa {

class TSplashForm : public TPictureDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);
    ~TSplashForm() override;

    QTimer* Timer1 = nullptr; // 1000 ms, off until the window is active

    // A scan runs: the splash stays up until SetBusy(false) and shows text at its foot; Esc runs
    // cancel. SetBusy(false) closes it when its ticks have run out meanwhile.
    void SetBusy(bool busy, std::function<void()> cancel = {});
    void SetProgressText(const QString& text);
    bool Busy() const { return fBusy; }

public slots:
    void FormActivate(); // the window became active: the count starts (again) at 3
    void Timer1Timer();  // one tick: on the last one the window closes

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    void reject() override;

private:
    bool fActivated = false; // FormActivate has run since the window was last shown
    bool fClosing = false;   // the timer is closing the window
    bool fBusy = false;
    std::function<void()> fCancel;
    QLabel* fProgress = nullptr;
    void CloseNow();
};

// Ticks left before the splash closes.
extern int SplashTicks;

// The splash window made at start-up, while it exists.
extern TSplashForm* SplashForm;

} // namespace calyxa
