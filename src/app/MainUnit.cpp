#include "MainUnit.h"

#include "CalyxaApplication.h"
#include "CalyxaPictures.h"
#include "CalyxaVersion.h"
#include "ImageSaving.h"
#include "ItemStepping.h"
#include "SavedNotice.h"
#include "TAboutForm.h"
#include "TImageIO.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TTagsPanel.h"
#include "TThumbGrid.h"
#include "TThumbList.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTableWidgetItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

TColor ToColor(const QColor& c)
{
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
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
    ShowMessage = [this](const QString& text) {
        QMessageBox::warning(this, QApplication::applicationName(), text);
    };
    ShowAboutBox = [this] {
        // The start-up makes the box; a window made without it gets one of its own.
        if (!AboutForm)
            new TAboutForm(this);
        AboutForm->exec();
    };

    FormCreate();
}

TForm1::~TForm1()
{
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

    // Left to right: the control column, a splitter, the image view, a splitter, the grid.
    fSplitter = new QSplitter(Qt::Horizontal, client);
    fSplitter->setObjectName(QStringLiteral("MainSplitter"));
    fSplitter->setHandleWidth(3);
    fSplitter->setChildrenCollapsible(false);
    rows->addWidget(fSplitter, 1);

    Panel2 = new QWidget(fSplitter);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    SetTextColor(Panel2, Qt::white, Qt::black);
    Panel2->setMinimumWidth(30);
    Panel2->resize(140, kDesignColumnHeight);

    ImageView1 = new TImageView(fSplitter);
    ImageView1->setObjectName(QStringLiteral("ImageView1"));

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

    // The status strip with the path label.
    Panel1 = new QWidget(client);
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
    strip->addWidget(labThumb, 0, Qt::AlignLeft | Qt::AlignBottom);
    strip->addStretch(1);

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
    StringGrid1->setGeometry(5, 349, 129, 129);
    StringGrid1->hide();

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(CalyxaPictures::Badge());
    Image1->setGeometry(11, kImage1Top, 120, 30);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    ExitButon = MakeGlyphButton(Panel2, "ExitButon", QStringLiteral("Exit"), {8, kExitButonTop, 129, 25},
                                CalyxaPictures::Glyph::Exit);
    Panel2->installEventFilter(this);

    // Esc presses "Exit" (it is the window's cancel button).
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setObjectName(QStringLiteral("CancelKey"));
    connect(cancel, &QShortcut::activated, ExitButon, &QPushButton::click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);
    Timer2->start();

    // Each handler runs under the application's exception handler.
    const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { CalyxaApplication::Dispatch([this, handler] { (this->*handler)(); }); });
    };
    bind(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    bind(StringGrid1, &TStringGrid::Click, &TForm1::StringGrid1Click);
    bind(ExitButon, &QPushButton::clicked, &TForm1::ExitButonClick);
    bind(tbSize, &QSlider::valueChanged, &TForm1::tbSizeChange);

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
    bind(NextBtn, &QPushButton::clicked, &TForm1::NextBtnClick);
    bind(PrevBtn, &QPushButton::clicked, &TForm1::PrevBtnClick);
    bind(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    bind(SaveImageBtn, &QPushButton::clicked, &TForm1::SaveImageBtnClick);
    bind(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    bind(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    viewMain->viewport()->installEventFilter(this);
    BindViewerKeys();
    CreateTagsPanel();
    BindImageKeys();
}

void TForm1::CreateTagsPanel()
{
    TagsPanel = new TTagsPanel(fSplitter);
    fSplitter->insertWidget(2, TagsPanel); // between the image view and the grid
    fSplitter->setStretchFactor(2, 0);
    TagsPanel->hide();
    TagsBtn = MakeButton(Panel2, "TagsBtn", QStringLiteral("Show Tags"), {8, 480, 129, 21});
    connect(TagsBtn, &QPushButton::clicked, this, [this] { CalyxaApplication::Dispatch([this] { TagsBtnClick(); }); });
}

void TForm1::TagsBtnClick()
{
    const bool show = TagsPanel->isHidden();
    TagsPanel->setVisible(show);
    TagsBtn->setText(show ? QStringLiteral("Hide Tags") : QStringLiteral("Show Tags"));
    if (!show)
        return;
    TagsPanel->ShowFile(ImageView1->IO().Params.FileName);
    QList<int> sizes = fSplitter->sizes(); // the panel takes its width from the image view
    if (sizes.size() > 3 && sizes[2] < 200) {
        const int width = std::min(520, sizes[1] / 2);
        sizes[1] -= width - sizes[2];
        sizes[2] = width;
        fSplitter->setSizes(sizes);
    }
}

void TForm1::BindImageKeys()
{
    const int keys[] = {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6,
                        Qt::Key_I, Qt::Key_O, Qt::Key_T, Qt::Key_PageDown, Qt::Key_PageUp};
    for (const int key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this,
                [this, key] { CalyxaApplication::Dispatch([this, key] { ImageKeyPress(key); }); });
    }
    // The plain wheel over a multi-frame picture.
    connect(ImageView1, &TImageView::FrameStepRequested, this,
            [this](int delta) { CalyxaApplication::Dispatch([this, delta] { ImageView1->StepFrame(delta); }); });
}

void TForm1::ImageKeyPress(int key)
{
    if (key >= Qt::Key_1 && key <= Qt::Key_6)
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
        ImageView1->StepFrame(key == Qt::Key_PageDown ? 1 : -1);
}

void TForm1::BindViewerKeys()
{
    // While the image view or the grid has the focus, the arrows step like "Next" and "Preview"
    // and Space starts and stops play: the keys press the buttons (a hidden button is not pressed).
    struct Key {
        int key;
        QPushButton* button;
    };
    const Key keys[] = {{Qt::Key_Right, NextBtn}, {Qt::Key_Down, NextBtn}, {Qt::Key_Left, PrevBtn},
                        {Qt::Key_Up, PrevBtn},    {Qt::Key_Space, BitBtn2}};
    for (QWidget* w : std::initializer_list<QWidget*>{ImageView1, viewMain}) {
        for (const Key& k : keys) {
            auto* shortcut = new QShortcut(QKeySequence(k.key), w);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            QPushButton* button = k.button;
            connect(shortcut, &QShortcut::activated, button, [button] {
                if (!button->isHidden())
                    button->click();
            });
        }
    }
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
}

void TForm1::FormShow()
{
    setWindowTitle(QStringLiteral("Calyxa  Version ") + QLatin1StringView(kCalyxaVersion));

    RebuildThumbList();

    // The first argument is the save folder; a non-blank one ends in the delimiter. The value itself
    // is kept as given (not trimmed). Further arguments are ignored.
    if (!fArguments.empty()) {
        std::string folder = fArguments.front();
        if (!IsBlank(folder) && folder.back() != '/')
            folder += '/';
        SaveFolder = fs::path(folder);
    }
}

void TForm1::FormDestroy()
{
    // The worker first: nothing it reads may go while it runs. Then the records, and the thumbnail
    // list with ThumbIO, CacheJPEG and the cached bitmaps.
    StopThumbThread();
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
    else if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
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
}

void TForm1::ExitButonClick()
{
    close();
}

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
// Thumbnails and viewing (filled in by the thumbnail and viewer work)
// ---------------------------------------------------------------------------------------------------

void TForm1::StopThumbThread()
{
    if (Thumbs)
        Thumbs->StopThumbThread();
}

void TForm1::RebuildThumbList()
{
    Thumbs->RebuildThumbList(DicomFiles, tbSize->value());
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
    const fs::path path = ItemPath(i);
    ImageView1->ShowFile(path); // a file that cannot be opened raises; the picture stays
    Timer1->setInterval(ImageView1->PlayIntervalMs());
    if (TagsPanel->isVisible())
        TagsPanel->ShowFile(path);
    viewMain->SetAtTop(-1, i);
    labThumb->setText(DisplayPath(path));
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
    if (ImageView1->FrameCount() > 1) // a multi-frame file plays its frames in a loop
        ImageView1->StepFrame(1);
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
    if (SaveJpegInto(ImageView1->IO(), SaveFolder, ItemPath(viewMain->IdxItem), ImageView1->Frame()))
        ColorIndex = 1;
}

void TForm1::Timer2Timer()
{
    const TNoticeStep step = NoticeStep(ColorIndex);
    if (step.Kind == TNoticeColor::Color)
        SetTextColor(ImageSaved, ColorOf(step.Color), ImageSaved->palette().color(QPalette::Window));
    else if (step.Kind == TNoticeColor::PanelColor)
        SetTextColor(ImageSaved, Panel2->palette().color(QPalette::Window), ImageSaved->palette().color(QPalette::Window));
    ColorIndex = step.Next;
}

// ---------------------------------------------------------------------------------------------------
// Folder scan and grouping
// ---------------------------------------------------------------------------------------------------

void TForm1::BitBtn1Click()
{
    OpenDirectory();
}

void TForm1::OpenDirectory(const fs::path& startFolder)
{
    DicomFiles.clear();
    if (!startFolder.empty())
        DefaultDirectory = startFolder;
    Directory = BrowseForFolder(QStringLiteral("Open DICOM folder for viewing"), DefaultDirectory, false);
    if (IsBlank(Directory.native()))
        return;

    FolderScan.Clear();
    FindFilesRecursive(FolderScan.FoundFiles, Directory, "*.*");
    GroupDicomFiles();
    FillFolderGrid();
    StringGrid1->show();
    Label1->show();

    // Files that could not be opened were left out; say so once, naming the first.
    if (FolderScan.SkippedCount() > 0 && ShowMessage)
        ShowMessage(QString::fromLocal8Bit(FolderScan.SkippedMessage()));
}

void TForm1::FindFilesRecursive(TPathList& target, const fs::path& folder, std::string_view mask)
{
    FolderScan.FindFilesRecursive(target, folder, mask);
}

fs::path TForm1::FolderOfFile(const fs::path& path)
{
    return TDicomScanner::FolderOfFile(path);
}

bool TForm1::IsDicomFile(const fs::path& path)
{
    return TDicomScanner::IsDicomFile(path);
}

void TForm1::GroupDicomFiles()
{
    FolderScan.GroupDicomFiles();
}

void TForm1::AddFolder(const fs::path& folder)
{
    FolderScan.AddFolder(folder);
}

int TForm1::CountFolderFiles(const fs::path& folder) const
{
    return FolderScan.CountFolderFiles(folder);
}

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
    DicomFiles = FolderScan.FilesOfFolder(static_cast<size_t>(r));
    ImageView1->ForgetWindow(); // another folder: the reader's picture again
    if (DicomFiles.size() == 1) {
        labThumb->setText(DisplayPath(DicomFiles.front()));
        return;
    }
    ShowFirstImage();
    NextBtn->show();
    PrevBtn->show();
    BitBtn2->show();
    tbSize->show();
    if (!SaveFolder.empty())
        SaveImageBtn->show();
}

void TForm1::ShowFirstImage()
{
    RebuildThumbList();
    viewMain->IdxItem = 0;
    ShowImage();
}

QString TForm1::DisplayPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace calyxa
