#include "TAboutForm.h"

#include "CalyxaApplication.h"
#include "CalyxaPictures.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace calyxa {

TAboutForm* AboutForm = nullptr;

namespace {

// The address' box as designed; its right edge stays put, and it grows to the left when the text
// needs more room than the design gave it.
constexpr int kAddressRight = 247 + 230;
constexpr int kAddressTop = 294;
constexpr int kAddressWidth = 230;
constexpr int kAddressHeight = 23;

QFont AddressFont()
{
    QFont f(QStringLiteral("Book Antiqua"));
    f.setPixelSize(19);
    f.setBold(true);
    f.setStyleHint(QFont::Serif);
    return f;
}

QLabel* MakeAddressLabel(QWidget* parent, const char* name, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(AddressFont());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

bool IsLeftClick(const QWidget* w, const QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* m = static_cast<const QMouseEvent*>(event);
    return m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint());
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : TPictureDialog(parent, "AboutForm", CalyxaPictures::About())
{
    if (!AboutForm)
        AboutForm = this;
    setWindowTitle(QStringLiteral("About Calyxa"));
    setWindowModality(Qt::ApplicationModal);
    Image1->installEventFilter(this);

    // The shadow first, so that the address is drawn over it.
    AddressBack = MakeAddressLabel(this, "AddressBack", Qt::black);
    Address = MakeAddressLabel(this, "Address", QColor(237, 255, 234));
    Address->setText(QString::fromLatin1(kWebAddress));
    Address->setCursor(Qt::PointingHandCursor);
    Address->setToolTip(QStringLiteral("Open in the web browser"));
    Address->installEventFilter(this);
    PlaceAddress();

    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

TAboutForm::~TAboutForm()
{
    if (AboutForm == this)
        AboutForm = nullptr;
}

void TAboutForm::PlaceAddress()
{
    // The whole address stays readable however wide the font draws it.
    const int text = QFontMetrics(Address->font()).horizontalAdvance(Address->text()) + 4;
    const int w = std::clamp(text, kAddressWidth, kAddressRight);
    Address->setGeometry(kAddressRight - w, kAddressTop, w, kAddressHeight);
    AddressBack->setGeometry(kAddressRight - w + 1, kAddressTop + 1, w, kAddressHeight);
}

void TAboutForm::FormActivate() { AddressBack->setText(Address->text()); }

void TAboutForm::AddressClick()
{
    // Whether the desktop could open it or not, the box closes; a failure is not reported.
    if (OpenUrl)
        OpenUrl(QUrl::fromUserInput(Address->text()));
    close();
}

void TAboutForm::Image1Click() { close(); }

bool TAboutForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        CalyxaApplication::Dispatch([this] { FormActivate(); });
    return QDialog::event(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && IsLeftClick(Image1, event))
        CalyxaApplication::Dispatch([this] { Image1Click(); });
    else if (watched == Address && IsLeftClick(Address, event))
        CalyxaApplication::Dispatch([this] { AddressClick(); });
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::showEvent(QShowEvent* event)
{
    // Centred over the main window (its parent), or the screen when it has none.
    QRect over;
    if (const QWidget* owner = parentWidget(); owner && owner->isVisible())
        over = owner->window()->frameGeometry();
    else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        over = s->availableGeometry();
    if (over.isValid())
        move(over.x() + (over.width() - width()) / 2, over.y() + (over.height() - height()) / 2);
    QDialog::showEvent(event);
}

void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    // Esc does not close the box; only its picture and its address do. The window manager's own
    // close request (e.g. Alt+F4) is honoured, so the box can always be dismissed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace calyxa
