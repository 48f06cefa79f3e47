#include "TScanWait.h"

#include "TSplashForm.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace calyxa {

namespace {

constexpr int kPollMs = 25;
constexpr int kDialogAfterPolls = 12; // a scan that ends sooner shows no dialog

bool IsUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu: // a menu would run its own loop above the scan's
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove: return true;
    default: return false;
    }
}

} // namespace

QString TScanWait::ProgressText(const QString& folder, const TScanJob::TProgress& p)
{
    const QLocale locale;
    const QString seen = p.FilesTested > 0
        ? QStringLiteral("%1 of %2 files tested")
              .arg(locale.toString(qulonglong(p.FilesTested)), locale.toString(qulonglong(p.FilesSeen)))
        : QStringLiteral("%1 files seen").arg(locale.toString(qulonglong(p.FilesSeen)));
    return QStringLiteral("Scanning %1%2: %3, %4 DICOM files in %5 folders")
        .arg(folder, p.FromDicomDir ? QStringLiteral(" (DICOMDIR)") : QString(), seen,
             locale.toString(qulonglong(p.DicomFiles)), locale.toString(qulonglong(p.Folders)));
}

bool TScanWait::eventFilter(QObject* watched, QEvent* event)
{
    // Input to the dialog and its button passes; input to the window's widgets waits for the scan.
    // A modal box opened meanwhile (a play tick's message about a file that cannot be shown) or a
    // popup takes input too: its own loop runs above the scan's, which cannot end before it closes.
    // Events on their way to a widget (through its top-level window) are judged at the widget.
    if (!IsUserInput(event->type()) || !watched->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    return window != fDialog && !window->isModal() && window->windowType() != Qt::Popup;
}

bool TScanWait::Run(TScanJob& job, QWidget* window, const QString& folder)
{
    TSplashForm* splash = SplashForm && SplashForm->isVisible() ? SplashForm : nullptr;
    auto dialog = std::make_unique<QProgressDialog>(window && window->isVisible() ? window : nullptr);
    dialog->setObjectName(QStringLiteral("ScanProgress"));
    dialog->setWindowTitle(QStringLiteral("Scanning"));
    dialog->setRange(0, 0); // busy: the number of files is not known ahead
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumWidth(520);
    dialog->setLabelText(ProgressText(folder, job.Progress()));
    dialog->reset(); // stops its own timer that would show it: it is shown once the scan has taken a while
    dialog->setModal(false);

    QEventLoop loop;
    QTimer poll;
    int polls = 0;
    const auto update = [&] {
        if (dialog->wasCanceled())
            job.Cancel();
        if (job.Done()) {
            loop.quit();
            return;
        }
        const QString text = job.Cancelled() ? QStringLiteral("Cancelling the scan of %1 ...").arg(folder)
                                             : ProgressText(folder, job.Progress());
        if (splash) {
            splash->SetProgressText(text + QStringLiteral("   (Esc cancels)"));
        } else {
            // Once the listing is whole, the bar shows the files tested of all.
            const TScanJob::TProgress p = job.Progress();
            if (p.FilesTested > 0 && p.FilesSeen > 0) {
                const int scale = static_cast<int>(std::min<size_t>(p.FilesSeen, 1000000));
                dialog->setRange(0, scale);
                dialog->setValue(
                    static_cast<int>(static_cast<double>(p.FilesTested) / static_cast<double>(p.FilesSeen) * scale));
            }
            dialog->setLabelText(text);
            if (++polls == kDialogAfterPolls)
                dialog->show();
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&] {
        job.Cancel();
        update();
    });
    if (splash)
        splash->SetBusy(true, [&] { job.Cancel(); });

    TScanWait filter(dialog.get());
    qApp->installEventFilter(&filter);
    poll.start(kPollMs);
    if (!job.Done())
        loop.exec();
    poll.stop();
    qApp->removeEventFilter(&filter);
    if (!job.Done())
        job.Cancel(); // the loop ended early: the application is quitting
    job.Wait();
    if (splash)
        splash->SetBusy(false);
    return !job.Cancelled();
}

} // namespace calyxa
