/*
 * Merges wake-ups from a worker into single window events through an eventfd counter: Post adds to
 * it, and the notifier runs Deliver, which empties it.
 */
#include "TThumbReadyChannel.h"

#include "ThumbThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace calyxa {

TThumbReadyChannel::TThumbReadyChannel(QObject* window, QObject* parent) : QObject(parent), fWindow(window)
{
    // On failure fFd stays negative, no notifier exists, and Post and Deliver return at once.
    fFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fFd >= 0) {
        fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read, this);
        connect(fNotifier, &QSocketNotifier::activated, this, [this] { Deliver(); });
    }
}

TThumbReadyChannel::~TThumbReadyChannel()
{
    // The notifier goes first, so it never watches a closed descriptor.
    delete fNotifier;
    if (fFd >= 0)
        ::close(fFd);
}

void TThumbReadyChannel::Post()
{
    if (fFd < 0)
        return;
    const uint64_t one = 1;
    // Non-blocking: should the counter ever be full, a message is pending anyway.
    [[maybe_unused]] const ssize_t n = ::write(fFd, &one, sizeof one);
}

void TThumbReadyChannel::Deliver()
{
    if (fFd < 0)
        return;
    uint64_t posts = 0;
    // Reading returns the sum and resets it: three posts read as 3 and send one event.
    if (::read(fFd, &posts, sizeof posts) != static_cast<ssize_t>(sizeof posts) || posts == 0)
        return; // nothing posted
    if (fWindow) {
        QEvent ready(WM_THUMBREADY);
        QCoreApplication::sendEvent(fWindow, &ready);
    }
}

} // namespace calyxa
