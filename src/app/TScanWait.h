// Waits for a scan on its worker while the window's event loop turns: the window paints and
// answers, a progress line tells the files seen and the DICOM files and folders found, and Cancel
// stops the scan. While the splash is up the progress shows on it (and Esc cancels); otherwise in
// a small dialog over the window, shown once the scan has run for a moment. The user's input to the
// window waits meanwhile (a scan cannot be started twice or the list be chosen from while it changes);
// a modal box opened meanwhile takes it.
#pragma once

#include "TScanJob.h"

#include <QObject>
#include <QString>

class QWidget;

namespace calyxa {

class TScanWait : public QObject {
    Q_OBJECT
public:
    // Runs the started job to its end: true when it finished, false when cancelled (by the user, or
    // by the application quitting).
    static bool Run(TScanJob& job, QWidget* window, const QString& folder);
    // "Scanning <folder>: 1,234 files seen, 56 DICOM files in 3 folders" while listing, then
    // "... 1,000 of 1,234 files tested, ..."
    static QString ProgressText(const QString& folder, const TScanJob::TProgress& p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TScanWait(QWidget* dialog) : fDialog(dialog) { }
    QWidget* fDialog;
};

} // namespace calyxa
