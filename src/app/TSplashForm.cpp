#include "TSplashForm.h"

#include "CalyxaApplication.h"
#include "CalyxaPictures.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace calyxa {

int SplashTicks = 0;
TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(QWidget* parent) : TPictureDialog(parent, "SplashForm", CalyxaPictures::Splash())
{
    if (!SplashForm)
        SplashForm = this;

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { CalyxaApplication::Dispatch([this] { Timer1Timer(); }); });
}

TSplashForm::~TSplashForm()
{
    if (SplashForm == this)
        SplashForm = nullptr;
}

void TSplashForm::FormActivate()
{
    // A running timer keeps its rhythm; only the count starts again.
    if (!Timer1->isActive())
        Timer1->start();
    SplashTicks = 3;
}

void TSplashForm::Timer1Timer()
{
    --SplashTicks;
    if (SplashTicks <= 0) {
        Timer1->stop();
        if (!fBusy)
            CloseNow();
    }
}

void TSplashForm::CloseNow()
{
    fClosing = true;
    close(); // ends the modal showing
    fClosing = false;
    QCoreApplication::processEvents();
}

void TSplashForm::SetBusy(bool busy, std::function<void()> cancel)
{
    fBusy = busy;
    fCancel = busy ? std::move(cancel) : std::function<void()>();
    if (!fProgress) {
        fProgress = new QLabel(this);
        fProgress->setObjectName(QStringLiteral("ScanProgress"));
        fProgress->setAlignment(Qt::AlignCenter);
        fProgress->setStyleSheet(
            QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 160); padding: 3px; }"));
    }
    fProgress->setGeometry(0, height() - 24, width(), 24);
    fProgress->setVisible(busy);
    if (!busy && SplashTicks <= 0 && isVisible() && !Timer1->isActive())
        CloseNow();
}

void TSplashForm::SetProgressText(const QString& text)
{
    if (fProgress)
        fProgress->setText(text);
}

bool TSplashForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        fActivated = true;
        CalyxaApplication::Dispatch([this] { FormActivate(); });
    }
    return QDialog::event(event);
}

void TSplashForm::showEvent(QShowEvent* event)
{
    // Centred in the work area of the screen it opens on.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        const QRect area = s->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
    activateWindow();
    raise();

    // A window manager may decline to activate a window that asks for it; the count then starts
    // from the showing, so that the splash never stays up for good. A later activation restarts it.
    fActivated = false;
    QTimer::singleShot(250, this, [this] {
        if (isVisible() && !fActivated) {
            fActivated = true;
            CalyxaApplication::Dispatch([this] { FormActivate(); });
        }
    });
}

void TSplashForm::closeEvent(QCloseEvent* event)
{
    // Only the timer closes the splash; it is gone in three seconds anyway.
    if (!fClosing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSplashForm::keyPressEvent(QKeyEvent* event)
{
    // Esc does not close it either; it cancels a scan running behind it.
    event->accept();
    if (event->key() == Qt::Key_Escape && fCancel)
        fCancel();
}

void TSplashForm::reject()
{
    if (fClosing)
        QDialog::reject();
}

} // namespace calyxa
