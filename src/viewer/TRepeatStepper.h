// Holding an arrow key: the key's repeats that arrive while a picture is still being read are
// added up and stepped once, so the view jumps to the newest place instead of reading every file
// on the way while the queue of repeats grows. A first press (not a repeat) is left to the window's
// keys as it is. Watches the application's key presses while Active() says so.
#pragma once

#include <QObject>

#include <functional>

namespace calyxa {

class TRepeatStepper : public QObject {
    Q_OBJECT
public:
    // active: whether the arrows step now (the stepping commands shown, the focus where the arrows
    // step); step: steps by delta (positive on, negative back), once per batch of repeats.
    TRepeatStepper(std::function<bool()> active, std::function<void(int)> step, QObject* parent = nullptr);
    ~TRepeatStepper() override;

    int Pending() const { return fPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Flush();

    std::function<bool()> fActive;
    std::function<void(int)> fStep;
    int fPending = 0;
    bool fScheduled = false;
};

} // namespace calyxa
