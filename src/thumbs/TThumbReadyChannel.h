// How the worker's WM_THUMBREADY reaches the window. The worker calls Post, which only writes to an
// eventfd: no Qt and no lock on the worker's side, and the kernel's pipe gives the ordering (what
// the worker wrote before Post is seen by the window after delivery; ThreadSanitizer sees the
// same). On the user-interface thread a socket notifier wakes on the eventfd and sends the window
// one WM_THUMBREADY for however many posts came in since the last one, so a fast worker cannot
// flood the window with repaints.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace calyxa {

class TThumbReadyChannel : public QObject {
    Q_OBJECT
public:
    // window: the receiver of WM_THUMBREADY (none: posts are counted and dropped).
    explicit TThumbReadyChannel(QObject* window, QObject* parent = nullptr);
    ~TThumbReadyChannel() override;
    TThumbReadyChannel(const TThumbReadyChannel&) = delete;
    TThumbReadyChannel& operator=(const TThumbReadyChannel&) = delete;

    // Any thread: asks for one WM_THUMBREADY. Never blocks.
    void Post();
    // User-interface thread: delivers what was posted, at once (the notifier does it by itself).
    void Deliver();

private:
    QObject* fWindow;
    int fFd = -1;
    QSocketNotifier* fNotifier = nullptr;
};

} // namespace calyxa
