#include "MainUnit.h"

#include "CalyxaApplication.h"
#include "CalyxaPictures.h"
#include "CalyxaVersion.h"
#include "Errors.h"
#include "ImageSaving.h"
#include "ImageShowing.h"
#include "ItemStepping.h"
#include "SavedNotice.h"
#include "TAboutForm.h"
#include "TArchiveLogin.h"
#include "TArchivesDialog.h"
#include "TBGRColor.h"
#include "TImageIO.h"
#include "TImageStack.h"
#include "TImageView.h"
#include "TQueryArchiveForm.h"
#include "TRepeatStepper.h"
#include "TScanJob.h"
#include "TScanWait.h"
#include "TSecretStore.h"
#include "TSeriesTree.h"
#include "TStringGrid.h"
#include "TTagsPanel.h"
#include "TThumbGrid.h"
#include "TThumbList.h"

#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTableWidgetItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace calyxa {

namespace fs = std::filesystem;

TForm1* Form1 = nullptr;
fs::path SaveFolder;
TDicomScanner FolderScan;
const QString PlayCaptions[2] = {QStringLiteral("Play Continiously"), QStringLiteral("Stop Playing")};

namespace {

// Design sizes: the client area is 879 by 584; the status strip is 19 high, so the control
// column is 565 high, and the controls anchored to its bottom keep their distance to it.
constexpr int kDesignColumnHeight = 584 - 19;
constexpr int kImage1Top = 503;
constexpr int kExitButonTop = 538;
constexpr int kTagsBtnTop = 480; // between the folder list and the About picture
// The folder list: its design top and height, the gap to the About picture, the least it shrinks to.
constexpr int kFolderListTop = 349;
constexpr int kFolderListHeight = 129;
constexpr int kFolderListGap = kImage1Top - (kFolderListTop + kFolderListHeight);
constexpr int kFolderListMinHeight = 24;

const QColor kCream(255, 251, 240);
const QColor kYellow(255, 255, 0);

// True when the text is empty once leading and trailing blanks (and control characters) are removed.
bool IsBlank(const std::string& s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

QFont NamedFont(const QString& family, int pixelSize, bool bold = false)
{
    // A family the machine lacks falls back to the closest one it has.
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void SetTextColor(QWidget* w, const QColor& text, const QColor& back)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Window, back);
    w->setPalette(pal);
}

// Makes the label's font smaller until its text fits its width (a font standing in for Tahoma may run
// wider than Tahoma).
void FitTextInWidth(QLabel* label)
{
    QFont f = label->font();
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width())
        f.setPixelSize(f.pixelSize() - 1);
    label->setFont(f);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    return b;
}

// A button with a glyph left of its caption.
QPushButton* MakeGlyphButton(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                             CalyxaPictures::Glyph glyph)
{
    QPushButton* b = MakeButton(parent, name, caption, place);
    b->setIcon(CalyxaPictures::ButtonGlyph(glyph));
    return b;
}

TColor ToColor(const QColor& c) { return TBGRColor::From(c); }

// Takes a drag or drop of a local file or folder as a copy, or as a link where the source offers no
// copy; never as a move: the viewer only reads what is dropped, and a source told "moved" may
// delete the original. False, the event ignored, for anything else.
bool AcceptAsCopy(QDropEvent& event)
{
    const QList<QUrl> urls = event.mimeData()->urls();
    const Qt::DropActions offered = event.possibleActions();
    const Qt::DropAction action = offered.testFlag(Qt::CopyAction) ? Qt::CopyAction
        : offered.testFlag(Qt::LinkAction)                         ? Qt::LinkAction
                                                                   : Qt::IgnoreAction;
    if (urls.isEmpty() || !urls.front().isLocalFile() || action == Qt::IgnoreAction) {
        event.ignore();
        return false;
    }
    event.setDropAction(action);
    event.accept();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Creation, first showing, destruction
// ---------------------------------------------------------------------------------------------------

TForm1::TForm1(std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent), fArguments(std::move(arguments))
{
    if (!Form1)
        Form1 = this;
    CreateControls();

    BrowseForFolder = [this](const QString& title, const fs::path& startFolder, bool newFolderButton) {
        QFileDialog::Options options = QFileDialog::ShowDirsOnly;
        if (!newFolderButton)
            options |= QFileDialog::ReadOnly;
        const QString chosen = QFileDialog::getExistingDirectory(
            this, title, startFolder.empty() ? QString() : DisplayPath(startFolder), options);
        if (chosen.isEmpty())
            return fs::path();
        return fs::path(QFile::encodeName(chosen).toStdString());
    };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, QApplication::applicationName(), text); };
    ShowAboutBox = [this] {
        // The start-up makes the box; a window made without it gets one of its own.
        if (!AboutForm)
            new TAboutForm(this);
        AboutForm->exec();
    };
    AskSecret = [this](const QString& prompt) -> std::optional<std::string> {
        bool ok = false;
        QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        const QString typed = QInputDialog::getText(over, QStringLiteral("Archive"), prompt + QStringLiteral(":"),
                                                    QLineEdit::Password, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return typed.toStdString();
    };
    ArchiveSecrets = std::make_unique<archive::TSecretStore>();
    ArchiveLogin = std::make_unique<archive::TArchiveLogin>(*ArchiveSecrets, [this](const std::string& prompt) {
        return AskSecret ? AskSecret(QString::fromStdString(prompt)) : std::nullopt;
    });

    FormCreate();
}

TForm1::~TForm1()
{
    // The widgets close after this body, when TForm1 is gone: the dock's visibility change then
    // must not reach a handler of the window.
    if (SeriesDock)
        SeriesDock->disconnect(this);
    // The archive's window before the login it calls through (it waits for its calls to end).
    delete QueryArchive;
    QueryArchive = nullptr;
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateControls()
{
    setObjectName(QStringLiteral("Form1"));
    setFont(NamedFont(QStringLiteral("Tahoma"), 11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(879, 584);
    setWindowState(Qt::WindowMaximized);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    auto* rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // Widgets join the focus chain in the order they are made: the image view and the grid, the
    // column's controls top to bottom, then the tags panel and its button.
    CreatePanes(rows);
    CreateStatusStrip(rows);
    CreateColumn();
    CreateTagsPanel();
    CreateSeriesDock();
    CreateTimers();
    BindControls();
}

void TForm1::CreatePanes(QVBoxLayout* rows)
{
    // Left to right: the control column, a splitter, the image view, a splitter, the grid.
    fSplitter = new QSplitter(Qt::Horizontal, rows->parentWidget());
    fSplitter->setObjectName(QStringLiteral("MainSplitter"));
    fSplitter->setHandleWidth(3);
    fSplitter->setChildrenCollapsible(false);
    rows->addWidget(fSplitter, 1);

    Panel2 = new QWidget(fSplitter);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    SetTextColor(Panel2, Qt::white, Qt::black);
    Panel2->setMinimumWidth(30);
    // Short enough for a 540-pixel screen; below this the column's controls would overlap.
    Panel2->setMinimumHeight(kFolderListTop + kFolderListMinHeight + kFolderListGap
                             + (kDesignColumnHeight - kImage1Top));
    Panel2->resize(140, kDesignColumnHeight);

    ImageView1 = new TImageView(fSplitter);
    ImageView1->setObjectName(QStringLiteral("ImageView1"));
    // The files stepped through reach the view through the read-ahead (ShowImage, ImageShown).
    Stack = std::make_unique<TImageStack>(*ImageView1, TImageStack::TOptions{});
    connect(Stack.get(), &TImageStack::Shown, this, [this](int item, int, const TShowOutcome& outcome) {
        CalyxaApplication::Dispatch([this, item, &outcome] { ImageShown(item, outcome); });
    });

    viewMain = new TThumbGrid(fSplitter);
    viewMain->setObjectName(QStringLiteral("viewMain"));
    viewMain->setMinimumWidth(30);

    fSplitter->setStretchFactor(0, 0);
    fSplitter->setStretchFactor(1, 1);
    fSplitter->setStretchFactor(2, 0);
    fSplitter->setSizes({140, 879 - 140 - 213 - 6, 213});
    Splitter2 = fSplitter->handle(1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter1 = fSplitter->handle(2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
}

void TForm1::CreateStatusStrip(QVBoxLayout* rows)
{
    // The status strip with the path label, below the panes.
    Panel1 = new QWidget(rows->parentWidget());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(19);
    Panel1->setAutoFillBackground(true);
    rows->addWidget(Panel1, 0);
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(10, 2, 0, 0);
    strip->setSpacing(0);
    labThumb = new QLabel(Panel1);
    labThumb->setObjectName(QStringLiteral("labThumb"));
    labThumb->setFont(NamedFont(QStringLiteral("Segoe UI"), 12, true));
    labThumb->setTextFormat(Qt::PlainText);
    SetTextColor(labThumb, kCream, Qt::black);
    // The archives: another source of studies beside "Open Directory", below the column.
    ArchiveBtn = new QPushButton(QStringLiteral("Query Archive…"), Panel1);
    ArchiveBtn->setObjectName(QStringLiteral("ArchiveBtn"));
    ArchiveBtn->setFlat(true);
    ArchiveBtn->setFocusPolicy(Qt::NoFocus);
    ArchiveBtn->setCursor(Qt::PointingHandCursor);
    ArchiveBtn->setFont(NamedFont(QStringLiteral("Segoe UI"), 12, true));
    ArchiveBtn->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(255, 255, 0); border: none; padding: 0 12px 0 0; }"
                       "QPushButton:hover { color: white; text-decoration: underline; }"));
    ArchiveBtn->setToolTip(QStringLiteral("Search an archive (PACS) and open the studies retrieved from it"));
    strip->addWidget(ArchiveBtn, 0, Qt::AlignLeft | Qt::AlignBottom);
    // The path takes the rest of the strip; a longer one (a retrieved study's, named by its UIDs) is
    // cut at the window's edge instead of widening the window past the screen.
    labThumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    strip->addWidget(labThumb, 1, Qt::AlignBottom);
}

void TForm1::CreateColumn()
{
    // The control column, top to bottom.
    Image2 = new QLabel(Panel2);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(CalyxaPictures::Logo());
    Image2->setGeometry(29, 5, 83, 76);

    BitBtn1 = MakeGlyphButton(Panel2, "BitBtn1", QStringLiteral("Open Directory"), {8, 80, 129, 25},
                              CalyxaPictures::Glyph::Open);
    SaveImageBtn = MakeButton(Panel2, "SaveImageBtn", QStringLiteral("Save Image"), {8, 143, 129, 25});
    SaveImageBtn->hide();

    ImageSaved = new QLabel(QStringLiteral("Image has been saved"), Panel2);
    ImageSaved->setObjectName(QStringLiteral("ImageSaved"));
    ImageSaved->setGeometry(17, 170, 109, 13);
    ImageSaved->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColor(ImageSaved, Qt::black, Qt::black);
    FitTextInWidth(ImageSaved);

    NextBtn = MakeGlyphButton(Panel2, "NextBtn", QStringLiteral("Next"), {8, 194, 129, 25},
                              CalyxaPictures::Glyph::Next);
    NextBtn->setLayoutDirection(Qt::RightToLeft); // glyph right of the text
    NextBtn->hide();
    PrevBtn = MakeGlyphButton(Panel2, "PrevBtn", QStringLiteral("Preview"), {8, 217, 129, 25},
                              CalyxaPictures::Glyph::Previous);
    PrevBtn->hide();

    tbSize = new QSlider(Qt::Horizontal, Panel2);
    tbSize->setObjectName(QStringLiteral("tbSize"));
    tbSize->setGeometry(10, 250, 129, 29);
    tbSize->setRange(60, 175);
    tbSize->setTickInterval(16);
    tbSize->setTickPosition(QSlider::TicksBelow);
    tbSize->setValue(175);
    tbSize->hide();

    BitBtn2 = MakeGlyphButton(Panel2, "BitBtn2", PlayCaptions[0], {8, 295, 129, 25}, CalyxaPictures::Glyph::Play);
    BitBtn2->hide();

    Label1 = new QLabel(QStringLiteral("Click to View"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTextColor(Label1, kYellow, Qt::black);
    Label1->move(10, 330);
    Label1->adjustSize();
    Label1->hide();

    StringGrid1 = new TStringGrid(Panel2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(5, kFolderListTop, 129, kFolderListHeight);
    StringGrid1->hide();

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(CalyxaPictures::Badge());
    Image1->setGeometry(11, kImage1Top, 120, 30);
    Image1->setCursor(Qt::PointingHandCursor);

    ExitButon = MakeGlyphButton(Panel2, "ExitButon", QStringLiteral("Exit"), {8, kExitButonTop, 129, 25},
                                CalyxaPictures::Glyph::Exit);
    // The controls anchored to the column's bottom follow its height (eventFilter).
    Panel2->installEventFilter(this);
}

void TForm1::CreateTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);
    Timer2->start();
}

void TForm1::BindControls()
{
    // Presses on the About picture and the grid reach the window through its event filter.
    Image1->installEventFilter(this);
    viewMain->viewport()->installEventFilter(this);

    // Esc presses "Exit" (it is the window's cancel button).
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setObjectName(QStringLiteral("CancelKey"));
    connect(cancel, &QShortcut::activated, ExitButon, &QPushButton::click);

    // Each handler runs under the application's exception handler.
    const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { CalyxaApplication::Dispatch([this, handler] { (this->*handler)(); }); });
    };
    bind(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    bind(StringGrid1, &TStringGrid::Click, &TForm1::StringGrid1Click);
    bind(ExitButon, &QPushButton::clicked, &TForm1::ExitButonClick);
    bind(tbSize, &QSlider::valueChanged, &TForm1::tbSizeChange);
    bind(NextBtn, &QPushButton::clicked, &TForm1::NextBtnClick);
    bind(PrevBtn, &QPushButton::clicked, &TForm1::PrevBtnClick);
    bind(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    bind(SaveImageBtn, &QPushButton::clicked, &TForm1::SaveImageBtnClick);
    bind(TagsBtn, &QPushButton::clicked, &TForm1::TagsBtnClick);
    bind(SeriesTree, &TSeriesTree::SeriesChosen, &TForm1::SeriesTreeChoose);
    bind(SeriesBtn, &QPushButton::clicked, &TForm1::SeriesBtnClick);
    bind(SeriesDock, &QDockWidget::visibilityChanged, &TForm1::SeriesDockVisibilityChange);
    bind(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    bind(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    bind(ArchiveBtn, &QPushButton::clicked, &TForm1::ArchiveBtnClick);

    // The thumbnail grid paints its cells and reports presses through the window's handlers.
    viewMain->OnCellPaint = [this](QPainter& canvas, const QRect& cell, int idxA, int64_t idx, TsvItemState state) {
        viewMainCellPaint(canvas, cell, idxA, idx, state);
    };
    viewMain->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
        CalyxaApplication::Dispatch([&] { viewMainMouseDown(button, shift, pt); });
    };
    viewMain->CellHint = [this](int64_t idx) {
        return idx >= 0 && static_cast<size_t>(idx) < Items.size() ? DisplayPath(Items[static_cast<size_t>(idx)]->Name)
                                                                   : QString();
    };
    BindViewerKeys();
    BindImageKeys();
}

void TForm1::CreateTagsPanel()
{
    TagsPanel = new TTagsPanel(fSplitter);
    fSplitter->insertWidget(2, TagsPanel); // between the image view and the grid
    fSplitter->setStretchFactor(2, 0);
    TagsPanel->hide();
    TagsBtn = MakeButton(Panel2, "TagsBtn", QStringLiteral("Show Tags"), {8, kTagsBtnTop, 129, 21});
}

void TForm1::CreateSeriesDock()
{
    SeriesDock = new QDockWidget(QStringLiteral("Series"), this);
    SeriesDock->setObjectName(QStringLiteral("SeriesDock"));
    SeriesDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    SeriesDock->setStyleSheet(QStringLiteral("QDockWidget { color: white; }")); // its title on the window's black
    SeriesTree = new TSeriesTree(SeriesDock);
    SeriesDock->setWidget(SeriesTree);
    addDockWidget(Qt::LeftDockWidgetArea, SeriesDock);
    SeriesDock->hide();
    SeriesBtn = MakeButton(Panel2, "SeriesBtn", QStringLiteral("Show Series"), {8, 112, 129, 25});
    SeriesBtn->setToolTip(QStringLiteral("The patients, studies and series found, beside the column"));
    SeriesBtn->hide();
}

void TForm1::SeriesBtnClick()
{
    ShowSeriesList(SeriesDock->isHidden());
    QSettings().setValue(QStringLiteral("SeriesShown"), !SeriesDock->isHidden());
}

void TForm1::SeriesDockVisibilityChange()
{
    // Its own close button hides the list as the button does.
    if (isVisible() && !isMinimized() && SeriesDock->isHidden() && SeriesBtn->text() == QStringLiteral("Hide Series")) {
        SeriesBtn->setText(QStringLiteral("Show Series"));
        QSettings().setValue(QStringLiteral("SeriesShown"), false);
    }
}

void TForm1::ShowSeriesList(bool show)
{
    if (show && SeriesDock->isHidden()) {
        SeriesDock->show();
        resizeDocks({SeriesDock}, {std::min(280, width() / 5)}, Qt::Horizontal);
    }
    SeriesDock->setVisible(show);
    SeriesBtn->setText(show ? QStringLiteral("Hide Series") : QStringLiteral("Show Series"));
}

void TForm1::TagsBtnClick()
{
    const bool show = TagsPanel->isHidden();
    TagsPanel->setVisible(show);
    TagsBtn->setText(show ? QStringLiteral("Hide Tags") : QStringLiteral("Show Tags"));
    if (!show)
        return;
    TagsPanel->ShowFile(ImageView1->IO().Params.FileName);
    // The panel takes its width from the image view, which keeps a third of its own at least, and
    // then from the thumbnails.
    QList<int> sizes = fSplitter->sizes();
    if (sizes.size() > 3 && sizes[2] < 200) {
        const int width = TagsPanel->OpeningWidth(sizes[1] + sizes[2] + sizes[3]);
        const int fromView = std::min(width - sizes[2], sizes[1] * 2 / 3);
        sizes[3] -= std::max(0, width - sizes[2] - fromView);
        sizes[1] -= fromView;
        sizes[2] = width;
        fSplitter->setSizes(sizes);
    }
}

void TForm1::BindImageKeys()
{
    const int keys[] = {Qt::Key_0,      Qt::Key_1,
                        Qt::Key_2,      Qt::Key_3,
                        Qt::Key_4,      Qt::Key_5,
                        Qt::Key_6,      Qt::Key_7,
                        Qt::Key_8,      Qt::Key_9,
                        Qt::Key_I,      Qt::Key_O,
                        Qt::Key_T,      Qt::Key_PageDown,
                        Qt::Key_PageUp, Qt::Key_F,
                        Qt::Key_D,      Qt::Key_A,
                        Qt::Key_E,      Qt::Key_R,
                        Qt::Key_Delete, (Qt::CTRL | Qt::Key_Delete).toCombined()};
    for (const int key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this,
                [this, key] { CalyxaApplication::Dispatch([this, key] { ImageKeyPress(key); }); });
    }
    // The plain wheel over a multi-frame picture.
    connect(ImageView1, &TImageView::FrameStepRequested, this,
            [this](int delta) { CalyxaApplication::Dispatch([this, delta] { WheelStep(delta); }); });
}

void TForm1::WheelStep(int delta)
{
    // The frames of a multi-frame picture, else the files of the list (as Next and Preview).
    if (Stack->FrameCount() > 1)
        Stack->StepFrame(delta);
    else if (!NextBtn->isHidden())
        (delta > 0 ? NextBtn : PrevBtn)->click();
}

void TForm1::ImageKeyPress(int key)
{
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        ImageView1->ApplyPreset(key - Qt::Key_0);
    else if (key == Qt::Key_0)
        ImageView1->ResetWindow();
    else if (key == Qt::Key_I)
        ImageView1->ToggleInvert();
    else if (key == Qt::Key_O)
        ImageView1->SetOverlayVisible(!ImageView1->OverlayVisible());
    else if (key == Qt::Key_T)
        TagsBtnClick();
    else if (key == Qt::Key_PageDown || key == Qt::Key_PageUp)
        Stack->StepFrame(key == Qt::Key_PageDown ? 1 : -1);
    else if (key == Qt::Key_F)
        ImageView1->FitToWindow();
    else if (key == Qt::Key_D || key == Qt::Key_A || key == Qt::Key_E || key == Qt::Key_R)
        ImageView1->ToggleTool(key == Qt::Key_D       ? TMeasureKind::Distance
                                   : key == Qt::Key_A ? TMeasureKind::Angle
                                   : key == Qt::Key_E ? TMeasureKind::Ellipse
                                                      : TMeasureKind::Rectangle);
    else if (key == Qt::Key_Delete)
        ImageView1->DeleteMeasurement();
    else if (key == (Qt::CTRL | Qt::Key_Delete).toCombined())
        ImageView1->DeleteAllMeasurements();
}

void TForm1::BindViewerKeys()
{
    // The window's keys, wherever the focus is in it: the arrows step like "Next" and "Preview",
    // Home and End go to the first and last file, Space starts and stops play. A key that stands for
    // a button does nothing while the button is hidden. The folder list keeps Up and Down for its
    // rows (eventFilter); Alt with the arrows steps from there too. More keys go into this table.
    struct Key {
        QKeySequence keys;
        QPushButton* button;       // pressed by the key, or
        void (TForm1::*handler)(); // run by it while "Next" is shown
    };
    const Key keys[] = {
        {QKeySequence(Qt::Key_Right), NextBtn, nullptr},
        {QKeySequence(Qt::Key_Down), NextBtn, nullptr},
        {QKeySequence(Qt::ALT | Qt::Key_Right), NextBtn, nullptr},
        {QKeySequence(Qt::Key_Left), PrevBtn, nullptr},
        {QKeySequence(Qt::Key_Up), PrevBtn, nullptr},
        {QKeySequence(Qt::ALT | Qt::Key_Left), PrevBtn, nullptr},
        {QKeySequence(Qt::Key_Space), BitBtn2, nullptr},
        {QKeySequence(Qt::Key_Home), nullptr, &TForm1::FirstItemKey},
        {QKeySequence(Qt::Key_End), nullptr, &TForm1::LastItemKey},
    };
    for (const Key& k : keys) {
        auto* shortcut = new QShortcut(k.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        QPushButton* button = k.button ? k.button : NextBtn;
        const auto handler = k.handler;
        connect(shortcut, &QShortcut::activated, this, [this, button, handler] {
            if (button->isHidden())
                return;
            if (handler)
                CalyxaApplication::Dispatch([this, handler] { (this->*handler)(); });
            else
                button->click();
        });
    }
    NextBtn->setToolTip(
        QStringLiteral("Next file (Right or Down; Alt+Right from the folder list; End: the last file)"));
    PrevBtn->setToolTip(
        QStringLiteral("Previous file (Left or Up; Alt+Left from the folder list; Home: the first file)"));
    BitBtn2->setToolTip(QStringLiteral("Play the folder's files one after another, or stop (Space)"));
    BitBtn1->setToolTip(
        QStringLiteral("Choose a folder tree to look through (or drop a folder or a DICOM file on the window)"));
    StringGrid1->installEventFilter(this);
    SeriesTree->installEventFilter(this);
    // A held arrow steps once per batch of the repeats that queued while a picture was read.
    new TRepeatStepper(
        [this] {
            return !NextBtn->isHidden() && isActiveWindow() && !StringGrid1->hasFocus() && !SeriesTree->hasFocus()
                && !QApplication::activeModalWidget();
        },
        [this](int delta) { CalyxaApplication::Dispatch([this, delta] { RepeatStep(delta); }); }, this);
}

void TForm1::RepeatStep(int delta)
{
    const int count = viewMain->ItemCount();
    if (count <= 0)
        return;
    viewMain->IdxItem = ((viewMain->IdxItem + delta) % count + count) % count;
    ShowImage();
}

void TForm1::FirstItemKey()
{
    viewMain->IdxItem = 0;
    ShowImage();
}

void TForm1::LastItemKey()
{
    viewMain->IdxItem = viewMain->ItemCount() - 1;
    ShowImage();
}

void TForm1::FormCreate()
{
    // Items and DicomFiles exist (empty) from construction on.
    ThumbSizeW = 255;
    ThumbSizeH = 255;
    viewMain->CellWidth = ThumbSizeW + 20;
    viewMain->CellHeight = ThumbSizeH + 40;

    // The thumbnail list brings the display cache (its decoder CacheJPEG set for speed, the empty
    // DisplayCache) and the worker's builder with ThumbIO.
    Thumbs = std::make_unique<TThumbList>(*viewMain, Items, this);

    InitThumbColors();

    // One and a half screens of 24-bit pixels of the primary screen, counted in device pixels.
    Thumbs->Cache.CacheBytes = 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->size() * screen->devicePixelRatio() : QSize(0, 0);
    Thumbs->Cache.CacheBudget = TDisplayCache::BudgetForScreen(s.width(), s.height());

    setAcceptDrops(true);
    LoadSettings();
}

void TForm1::FormShow()
{
    setWindowTitle(QStringLiteral("Calyxa  Version ") + QLatin1StringView(kCalyxaVersion));

    // A path opened before the first showing (while the splash was up) has its list built already.
    if (DicomFiles.empty())
        RebuildThumbList();
    TakeSaveFolder();
    if (!fPendingMessages.isEmpty())
        QTimer::singleShot(0, this, [this] {
            const QStringList messages = std::exchange(fPendingMessages, {});
            for (const QString& m : messages)
                Tell(m);
        });
}

void TForm1::TakeSaveFolder()
{
    // The first argument is the save folder, unless it is empty or only blanks. A relative folder
    // is taken from the working folder at start (the picture is saved there even if the working
    // folder changes), and the folder ends in the delimiter. Further arguments are ignored.
    if (fSaveFolderTaken)
        return;
    fSaveFolderTaken = true;
    if (fArguments.empty() || IsBlank(fArguments.front()))
        return;
    std::string folder = fArguments.front();
    if (folder.front() != '/') {
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        if (!ec)
            folder = (here / folder).lexically_normal().native();
    }
    if (folder.back() != '/')
        folder += '/';
    SaveFolder = fs::path(folder);
    SaveImageBtn->setToolTip(QStringLiteral("Save the picture shown as a JPEG file into ") + DisplayPath(SaveFolder));
}

void TForm1::Tell(const QString& text)
{
    if (!fShown)
        fPendingMessages << text;
    else if (ShowMessage)
        ShowMessage(text);
}

void TForm1::LoadSettings()
{
    // The folder opened last and the thumbnail size, where the platform keeps a user's settings.
    QSettings settings;
    const QByteArray last = settings.value(QStringLiteral("LastFolder")).toByteArray();
    std::error_code ec;
    if (!last.isEmpty() && fs::is_directory(fs::path(last.toStdString()), ec))
        LastFolder = fs::path(last.toStdString());
    bool ok = false;
    const int size = settings.value(QStringLiteral("ThumbSize")).toInt(&ok);
    if (ok) {
        const QSignalBlocker quiet(tbSize);
        tbSize->setValue(size); // clamped to the slider's range
    }
}

void TForm1::SaveSettings() const
{
    QSettings settings;
    if (!LastFolder.empty())
        settings.setValue(QStringLiteral("LastFolder"), QByteArray::fromStdString(LastFolder.native()));
    settings.setValue(QStringLiteral("ThumbSize"), tbSize->value());
}

void TForm1::FormDestroy()
{
    // The worker first: nothing it reads may go while it runs. Then the records, and the thumbnail
    // list with ThumbIO, CacheJPEG and the cached bitmaps.
    StopThumbThread();
    Stack.reset();
    if (Thumbs)
        Thumbs->FreeThumbRecords();
    Thumbs.reset();
    Items.clear();
    DicomFiles.clear();
    FolderScan.Clear();
    SaveFolder.clear();
}

bool TForm1::event(QEvent* event)
{
    if (event->type() == WM_THUMBREADY) {
        // The worker finished a thumbnail in or near the view.
        if (Thumbs)
            Thumbs->ThumbReady();
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!fShown) {
        fShown = true;
        CalyxaApplication::Dispatch([this] { FormShow(); });
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel2 && event->type() == QEvent::Resize)
        PlaceBottomAnchored();
    else if ((watched == StringGrid1 || watched == SeriesTree) && event->type() == QEvent::ShortcutOverride) {
        // The folder and series lists move between their rows with Up and Down (the window's keys
        // step elsewhere).
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && !(k->modifiers() & Qt::AltModifier)) {
            k->accept();
            return true;
        }
    } else if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton && Image1->rect().contains(m->position().toPoint()))
            CalyxaApplication::Dispatch([this] { Image1Click(); });
    } else if (watched == viewMain->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* m = static_cast<QMouseEvent*>(event);
        const QPoint pt = m->position().toPoint();
        const Qt::MouseButton button = m->button();
        const Qt::KeyboardModifiers shift = m->modifiers();
        CalyxaApplication::Dispatch([=, this] { viewMainMouseUp(button, shift, pt.x(), pt.y()); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::PlaceBottomAnchored()
{
    const int h = Panel2->height();
    Image1->move(Image1->x(), h - (kDesignColumnHeight - kImage1Top));
    ExitButon->move(ExitButon->x(), h - (kDesignColumnHeight - kExitButonTop));
    if (TagsBtn) // it keeps its place just above the picture, in the gap below the folder list
        TagsBtn->move(TagsBtn->x(), Image1->y() - (kImage1Top - kTagsBtnTop));
    // The folder list keeps its design height and its distance to the picture below it where there
    // is room; where there is not (a small screen), it shrinks and scrolls so that nothing overlaps.
    const int room = Image1->y() - kFolderListGap - StringGrid1->y();
    StringGrid1->resize(StringGrid1->width(), std::clamp(room, kFolderListMinHeight, kFolderListHeight));
}

void TForm1::ExitButonClick() { close(); }

void TForm1::Image1Click()
{
    if (ShowAboutBox)
        ShowAboutBox();
}

void TForm1::InitThumbColors()
{
    calyxa::InitThumbColors(ThumbColors, ToColor(QApplication::palette().color(QPalette::Base)));
}

// ---------------------------------------------------------------------------------------------------
// Thumbnails and viewing
// ---------------------------------------------------------------------------------------------------

void TForm1::StopThumbThread()
{
    if (Thumbs)
        Thumbs->StopThumbThread();
}

void TForm1::RebuildThumbList()
{
    Thumbs->RebuildThumbList(DicomFiles, tbSize->value());
    std::vector<fs::path> files;
    for (int i = 0; i < viewMain->ItemCount(); ++i)
        files.push_back(ItemPath(i));
    Stack->SetFiles(std::move(files));
}

void TForm1::viewMainCellPaint(QPainter& canvas, const QRect& cell, int /*idxA*/, int64_t idx, TsvItemState state)
{
    Thumbs->CellPaint(canvas, cell, idx, state, ThumbColors, QApplication::palette().color(QPalette::Text));
}

void TForm1::viewMainMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& pt)
{
    const TThumbData* r = Thumbs->MouseDown(pt);
    labThumb->setText(r ? DisplayPath(r->Name) : QString());
}

void TForm1::tbSizeChange()
{
    Thumbs->ApplyThumbSize(tbSize->value());
    setWindowTitle(QString::number(tbSize->value()));
    SaveSettings();
}

// ---------------------------------------------------------------------------------------------------
// Viewing, stepping, playing, saving
// ---------------------------------------------------------------------------------------------------

fs::path TForm1::ItemPath(int i) const
{
    if (!Items.empty()) {
        if (!IsItemIndex(i, static_cast<int>(Items.size())))
            throw std::out_of_range("List index Error");
        return Items[static_cast<size_t>(i)]->Name;
    }
    if (!IsItemIndex(i, static_cast<int>(DicomFiles.size())))
        throw std::out_of_range("List index Error");
    return DicomFiles[static_cast<size_t>(i)];
}

void TForm1::ShowImage()
{
    const int i = viewMain->IdxItem;
    if (!IsItemIndex(i, viewMain->ItemCount()))
        return;
    viewMain->Selection.assign(1, i);
    viewMain->Invalidate();
    viewMain->SetAtTop(-1, i);
    const fs::path path = ItemPath(i);
    labThumb->setText(DisplayPath(path));
    // The picture follows once read (ImageShown), at once when the read-ahead holds it; the view
    // keeps the picture before it meanwhile, and a save saves that one under its own name.
    Stack->ShowItem(i, path);
}

void TForm1::ImageShown(int i, const TShowOutcome& shown)
{
    // A file that cannot be shown leaves the view empty with the reason: no earlier picture stays
    // on screen (or goes into a save) under this file's name.
    const fs::path path = Stack->Files()[static_cast<size_t>(i)];
    ImageView1->SetImagePlace(i + 1, static_cast<int>(Stack->Files().size()));
    ShownFile = shown.Shown ? path : fs::path();
    SaveImageBtn->setEnabled(shown.Shown);
    Timer1->setInterval(ImageView1->PlayIntervalMs());
    if (TagsPanel->isVisible())
        TagsPanel->ShowFile(path);
    if (shown.Raised) // a file gone or too large: told in a box, as every error of a command
        throw EIEError(shown.Message);
}

void TForm1::NextBtnClick()
{
    if (DicomFiles.empty())
        return;
    viewMain->IdxItem = NextItemIndex(viewMain->IdxItem, viewMain->ItemCount());
    ShowImage();
}

void TForm1::PrevBtnClick()
{
    if (DicomFiles.empty())
        return;
    viewMain->IdxItem = PrevItemIndex(viewMain->IdxItem, viewMain->ItemCount());
    ShowImage();
}

void TForm1::viewMainMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    viewMain->IdxItem = viewMain->ItemAtXY(QPoint(X, Y), false);
    ShowImage();
}

void TForm1::BitBtn2Click()
{
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start(ImageView1->PlayIntervalMs());
    const bool playing = Timer1->isActive();
    BitBtn2->setText(PlayCaptions[playing ? 1 : 0]);
    BitBtn2->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void TForm1::Timer1Timer()
{
    // While a message box (a file that failed) waits for the user, play waits too: the ticks would
    // otherwise open box over box, each in the loop of the one before.
    if (QApplication::activeModalWidget())
        return;
    if (Stack->FrameCount() > 1) // a multi-frame file plays its frames in a loop
        Stack->StepFrame(1);
    else
        NextBtn->click();
}

void TForm1::SaveImageBtnClick()
{
    const int i = viewMain->IdxItem;
    if (DicomFiles.empty() || Timer1->isActive() || i < 0 || static_cast<size_t>(i) >= DicomFiles.size())
        return;
    SaveImage();
}

void TForm1::SaveImage()
{
    // Named after the file whose picture is shown; with none shown nothing is written.
    if (ShownFile.empty())
        return;
    if (SaveJpegInto(ImageView1->IO(), SaveFolder, ShownFile, ImageView1->Frame()))
        ColorIndex = 1;
}

void TForm1::Timer2Timer()
{
    const TNoticeStep step = NoticeStep(ColorIndex);
    if (step.Kind == TNoticeColor::Color)
        SetTextColor(ImageSaved, ColorOf(step.Color), ImageSaved->palette().color(QPalette::Window));
    else if (step.Kind == TNoticeColor::PanelColor)
        SetTextColor(ImageSaved, Panel2->palette().color(QPalette::Window),
                     ImageSaved->palette().color(QPalette::Window));
    ColorIndex = step.Next;
}

// ---------------------------------------------------------------------------------------------------
// Folder scan and grouping
// ---------------------------------------------------------------------------------------------------

void TForm1::BitBtn1Click() { OpenDirectory(); }

void TForm1::OpenDirectory(const fs::path& startFolder)
{
    if (!startFolder.empty())
        DefaultDirectory = startFolder;
    const fs::path start = DefaultDirectory.empty() ? LastFolder : DefaultDirectory;
    const fs::path chosen = BrowseForFolder(QStringLiteral("Open DICOM folder for viewing"), start, false);
    if (IsBlank(chosen.native()))
        return; // a cancelled pick keeps what is shown
    if (ScanFolder(chosen) && !FolderScan.FolderList().empty())
        ShowFolderRow(0, 0);
}

bool TForm1::ScanFolder(const fs::path& folder)
{
    TScanJob job;
    job.Start(folder);
    if (!TScanWait::Run(job, this, DisplayPath(folder)))
        return false;
    Directory = folder;
    FolderScan = std::move(job.Scanner);
    FolderScan.Cancel = nullptr;
    FolderScan.FilesSeen = nullptr;
    FolderScan.FilesTested = nullptr;
    SeriesTree->clear(); // before the model its rows point into goes
    Studies = std::move(job.Model);
    FillFolderGrid();
    SeriesTree->Fill(Studies);
    SeriesBtn->setVisible(!Studies.Empty());
    const int wide = isVisible() || !screen() ? width()
                                              : screen()->availableGeometry().width(); // maximised at its showing
    ShowSeriesList(!Studies.Empty() && QSettings().value(QStringLiteral("SeriesShown"), wide >= 1000).toBool());
    StringGrid1->show();
    Label1->show();
    LastFolder = Directory;
    SaveSettings();

    // A DICOMDIR that could not be used, and files that could not be opened, each said once.
    for (const std::string& note : job.Notes)
        Tell(QString::fromLocal8Bit(note));
    if (FolderScan.SkippedCount() > 0)
        Tell(QString::fromLocal8Bit(FolderScan.SkippedMessage()));
    if (FolderScan.FolderList().empty()) {
        ClearShownFiles();
        Tell(QStringLiteral("No DICOM files in \"%1\".").arg(DisplayPath(folder)));
    }
    return true;
}

void TForm1::ClearShownFiles()
{
    Timer1->stop();
    BitBtn2->setText(PlayCaptions[0]);
    DicomFiles.clear();
    RebuildThumbList();
    viewMain->IdxItem = -1;
    ImageView1->ShowNotice(QString());
    ShownFile.clear();
    labThumb->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{NextBtn, PrevBtn, BitBtn2, tbSize, SaveImageBtn})
        w->hide();
}

void TForm1::SeriesTreeChoose()
{
    const TStudySeries* series = SeriesTree->CurrentSeries();
    if (!series)
        return;
    TPathList files;
    for (const TStudyImage& image : series->Images)
        files.push_back(image.File);
    StringGrid1->clearSelection();
    ImageView1->ForgetWindow(); // another series: the reader's picture again
    ShowFiles(std::move(files), 0);
}

void TForm1::OpenPath(const fs::path& given)
{
    TakeSaveFolder();
    std::error_code ec;
    fs::path path = fs::absolute(given, ec).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path(); // "folder/" is the folder
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) {
        Tell(QStringLiteral("\"%1\": no such file or folder").arg(DisplayPath(given)));
        return;
    }
    if (fs::is_directory(st) || path.filename() == "DICOMDIR") { // a DICOMDIR opens its file-set
        if (ScanFolder(fs::is_directory(st) ? path : path.parent_path()) && !FolderScan.FolderList().empty())
            ShowFolderRow(0, 0);
        return;
    }
    if (!ScanFolder(path.parent_path()))
        return;
    if (const std::optional<std::pair<size_t, size_t>> at = FolderScan.Find(path))
        return ShowFolderRow(at->first, static_cast<int>(at->second));
    Tell(QStringLiteral("\"%1\": not a DICOM file").arg(DisplayPath(given)));
}

void TForm1::OpenFolderAt(const fs::path& folder, const fs::path& file)
{
    if (!ScanFolder(folder))
        return;
    if (const std::optional<std::pair<size_t, size_t>> at = FolderScan.Find(file))
        ShowFolderRow(at->first, static_cast<int>(at->second));
    else if (!FolderScan.FolderList().empty())
        ShowFolderRow(0, 0);
}

void TForm1::ShowFolderRow(size_t row, int item)
{
    // As a click on the row, but the chosen file is shown, even in a folder of one file.
    StringGrid1->setCurrentCell(static_cast<int>(row), 0);
    ShowFiles(FolderScan.FilesOfFolder(row), item);
}

void TForm1::ShowFiles(TPathList files, int item)
{
    DicomFiles = std::move(files);
    RebuildThumbList();
    viewMain->IdxItem = item;
    if (DicomFiles.size() > 1)
        ShowBrowseCommands();
    ShowImage();
}

void TForm1::ShowBrowseCommands()
{
    NextBtn->show();
    PrevBtn->show();
    BitBtn2->show();
    tbSize->show();
    if (!SaveFolder.empty())
        SaveImageBtn->show();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { AcceptAsCopy(*event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { AcceptAsCopy(*event); }

void TForm1::dropEvent(QDropEvent* event)
{
    if (!AcceptAsCopy(*event))
        return;
    // The path as the system's bytes (a name need not be valid text); opened once the drop has
    // ended, so that the program the drag came from does not wait for the scan.
    const QUrl url = event->mimeData()->urls().front();
    const fs::path path(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    QTimer::singleShot(0, this, [this, path] { CalyxaApplication::Dispatch([this, &path] { OpenPath(path); }); });
}

void TForm1::FindFilesRecursive(TPathList& target, const fs::path& folder, std::string_view mask)
{
    FolderScan.FindFilesRecursive(target, folder, mask);
}

void TForm1::GroupDicomFiles() { FolderScan.GroupDicomFiles(); }

void TForm1::FillFolderGrid()
{
    StringGrid1->resize(150, StringGrid1->height());
    StringGrid1->setColumnWidth(0, 120);
    const size_t rows = FolderScan.FolderList().size();
    StringGrid1->setRowCount(static_cast<int>(rows));
    for (size_t r = 0; r < rows; ++r) {
        auto* item = new QTableWidgetItem(QString::fromStdString(FolderScan.RowText(r)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        StringGrid1->setItem(static_cast<int>(r), 0, item);
    }
}

void TForm1::StringGrid1Click()
{
    const int r = StringGrid1->currentRow();
    if (r < 0 || static_cast<size_t>(r) >= FolderScan.FolderList().size())
        return;
    ImageView1->ForgetWindow(); // another folder: the reader's picture again
    ShowFiles(FolderScan.FilesOfFolder(static_cast<size_t>(r)), 0);
}

void TForm1::ShowFirstImage()
{
    RebuildThumbList();
    viewMain->IdxItem = 0;
    ShowImage();
}

// ---------------------------------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------------------------------

void TForm1::ArchiveBtnClick() { ShowQueryArchive(); }

TQueryArchiveForm* TForm1::ShowQueryArchive()
{
    if (!QueryArchive) {
        // A window of its own, not one kept above the main window: what it opens is shown there.
        QueryArchive = new TQueryArchiveForm(*ArchiveLogin);
        QueryArchive->setAttribute(Qt::WA_QuitOnClose, false); // the program ends with the main window
        QueryArchive->ShowFile = [this](const fs::path& file) { ShowRetrievedFile(file); };
        QueryArchive->OpenFolder = [this](const fs::path& folder, const fs::path& keep) {
            TakeSaveFolder();
            OpenFolderAt(folder, keep);
            raise();
            activateWindow();
        };
        QueryArchive->ShowArchives = [this] { ShowArchives(); };
    }
    QueryArchive->show();
    QueryArchive->raise();
    QueryArchive->activateWindow();
    return QueryArchive;
}

void TForm1::ShowRetrievedFile(const fs::path& file)
{
    StringGrid1->clearSelection();
    ImageView1->ForgetWindow(); // another file: the reader's picture
    ShowFiles({file}, 0);
    // Above the other programs, but below the Query window, whose progress and Cancel stay in reach.
    raise();
    if (QueryArchive)
        QueryArchive->raise();
}

void TForm1::ShowArchives()
{
    TArchivesDialog dialog(*ArchiveLogin, QueryArchive ? static_cast<QWidget*>(QueryArchive) : this);
    dialog.exec();
}

QString TForm1::DisplayPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace calyxa
