#include "TRepeatStepper.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace calyxa {

TRepeatStepper::TRepeatStepper(std::function<bool()> active, std::function<void(int)> step, QObject* parent)
    : QObject(parent), fActive(std::move(active)), fStep(std::move(step))
{
    QCoreApplication::instance()->installEventFilter(this);
}

TRepeatStepper::~TRepeatStepper()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TRepeatStepper::eventFilter(QObject* watched, QEvent* event)
{
    // A key event reaches the filter once for the window and once for the widget: only the
    // widget's counts.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat() || key->modifiers() != Qt::NoModifier)
        return false;
    const int k = key->key();
    const int delta = k == Qt::Key_Right || k == Qt::Key_Down ? 1 : k == Qt::Key_Left || k == Qt::Key_Up ? -1 : 0;
    if (delta == 0 || !fActive())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut for it: the press comes here
        return true;
    }
    fPending += delta;
    if (!fScheduled) {
        fScheduled = true;
        // After the repeats already queued: they add to this batch.
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
    return true;
}

void TRepeatStepper::Flush()
{
    fScheduled = false;
    const int delta = fPending;
    fPending = 0;
    if (delta != 0)
        fStep(delta);
}

} // namespace calyxa
