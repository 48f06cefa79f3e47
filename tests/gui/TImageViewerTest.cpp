// Viewing, stepping, playing and saving, driven through the real main window; and the image view's
// own behaviour (zoom, scrolling, selection, filtering, hints) with the mouse as a user moves it.
#include "CalyxaApplication.h"
#include "DataSetBuilder.h"
#include "MainUnit.h"
#include "ScanTree.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace calyxa {

namespace fs = std::filesystem;
using test::DataSetBuilder;
using test::ScanTree;

namespace {

constexpr const char* kExplicitLE = "1.2.840.10008.1.2.1";

std::string Bytes(const DataSetBuilder& b)
{
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

// The grey value of pixel (x, y) of the test picture with this variant. Pixels 0 and 1 of the top row
// are 0 and 255, so that the reader's min/max stretch leaves every value as it is.
uint8_t GreyAt(int x, int y, int variant)
{
    if (y == 0 && x < 2)
        return x == 0 ? 0 : 255;
    return static_cast<uint8_t>((x + 3 * y + 17 * variant) & 0xFF);
}

// An 8-bit grey picture of w x h pixels.
std::string GreyFile(int w, int h, int variant)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = GreyAt(x, y, variant);
    DataSetBuilder b;
    b.Meta(kExplicitLE).Image(h, w, 8).Pixels8(px);
    return Bytes(b);
}

// A 16-bit grey picture whose pixel values are GreyAt times 257 (so the high byte is GreyAt).
std::string Grey16File(int w, int h, int variant)
{
    std::vector<uint16_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint16_t>(GreyAt(x, y, variant) * 257);
    DataSetBuilder b;
    b.Meta(kExplicitLE).Image(h, w, 16).Pixels16(px);
    return Bytes(b);
}

// An 8-bit grey picture of black and white columns, one pixel wide each.
std::string StripesFile(int w, int h)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(x % 2 ? 255 : 0);
    DataSetBuilder b;
    b.Meta(kExplicitLE).Image(h, w, 8).Pixels8(px);
    return Bytes(b);
}

// A colour picture of w x h pixels: red, green, blue and white in its four quarters.
std::string ColourFile(int w, int h)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            const uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t bl = (!right && bottom) || (right && bottom) ? 255 : 0;
            px.insert(px.end(), {r, g, bl});
        }
    DataSetBuilder b;
    b.Meta(kExplicitLE).Image(h, w, 8, 3).US(0x0028, 0x0006, 0).Pixels8(px);
    return Bytes(b);
}

QRgb Grey(uint8_t v)
{
    return qRgb(v, v, v);
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What libjpeg reads from a JPEG file: its header, tables, markers and pixels.
struct TJpegFacts {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    int hSamp[3] = {}, vSamp[3] = {};
    bool jfif = false, progressive = false, arithmetic = false;
    int densityUnit = -1, xDensity = 0, yDensity = 0;
    int quantTables = 0;
    bool quantIsQuality80 = false;
    bool huffmanIsStandard = false;
    int otherMarkers = 0; // APPn (beyond the JFIF APP0) and COM markers
    QImage pixels;        // decoded as RGB
};

TJpegFacts ReadJpeg(const fs::path& file)
{
    TJpegFacts f;
    const std::string bytes = ReadAll(file);
    if (bytes.size() < 4)
        return f;

    // The tables a baseline encoder at quality 80 with the standard Huffman tables uses.
    jpeg_compress_struct c{};
    jpeg_error_mgr cerr{};
    c.err = jpeg_std_error(&cerr);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);

    jpeg_decompress_struct d{};
    jpeg_error_mgr derr{};
    d.err = jpeg_std_error(&derr);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&d, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d);
        jpeg_destroy_compress(&c);
        return f;
    }
    f.width = static_cast<int>(d.image_width);
    f.height = static_cast<int>(d.image_height);
    f.components = d.num_components;
    for (int i = 0; i < std::min(3, d.num_components); ++i) {
        f.hSamp[i] = d.comp_info[i].h_samp_factor;
        f.vSamp[i] = d.comp_info[i].v_samp_factor;
    }
    f.jfif = d.saw_JFIF_marker;
    f.progressive = d.progressive_mode;
    f.arithmetic = d.arith_code;
    f.densityUnit = d.density_unit;
    f.xDensity = d.X_density;
    f.yDensity = d.Y_density;
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
        if (m->marker != JPEG_APP0 || m->data_length < 5 || std::memcmp(m->data, "JFIF", 5) != 0)
            ++f.otherMarkers;
    f.quantIsQuality80 = true;
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        if (!d.quant_tbl_ptrs[t])
            continue;
        ++f.quantTables;
        if (!c.quant_tbl_ptrs[t] ||
            std::memcmp(d.quant_tbl_ptrs[t]->quantval, c.quant_tbl_ptrs[t]->quantval, sizeof(UINT16) * DCTSIZE2) != 0)
            f.quantIsQuality80 = false;
    }
    f.huffmanIsStandard = true;
    for (int t = 0; t < 2; ++t) {
        for (auto [dt, ct] : {std::pair{d.dc_huff_tbl_ptrs[t], c.dc_huff_tbl_ptrs[t]},
                              std::pair{d.ac_huff_tbl_ptrs[t], c.ac_huff_tbl_ptrs[t]}}) {
            if (!dt || !ct || std::memcmp(dt->bits, ct->bits, sizeof dt->bits) != 0 ||
                std::memcmp(dt->huffval, ct->huffval, sizeof dt->huffval) != 0)
                f.huffmanIsStandard = false;
        }
    }
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    f.pixels = QImage(f.width, f.height, QImage::Format_RGB888);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = f.pixels.scanLine(static_cast<int>(d.output_scanline));
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    jpeg_destroy_compress(&c);
    f.ok = true;
    return f;
}

} // namespace

class TImageViewerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> fForm;
    std::unique_ptr<ScanTree> fTree;
    QStringList fExceptions;
    bool fCancelPicker = false; // the stand-in picker answers as if the user cancelled

    TForm1& Open(std::vector<std::string> arguments = {})
    {
        fForm = std::make_unique<TForm1>(std::move(arguments));
        fForm->BrowseForFolder = [this](const QString&, const fs::path&, bool) {
            return fTree && !fCancelPicker ? fTree->Root() : fs::path();
        };
        fForm->ShowMessage = [](const QString&) {};
        fForm->show();
        if (!QTest::qWaitForWindowExposed(fForm.get()))
            qWarning("window not exposed");
        return *fForm;
    }

    // Writes the files into the folder "series" of a new tree, opens the window, scans the tree and
    // picks the folder's row: its first file is shown.
    std::vector<fs::path> OpenSeries(const std::vector<std::string>& files, std::vector<std::string> arguments = {})
    {
        fTree = std::make_unique<ScanTree>();
        std::vector<fs::path> paths;
        for (size_t i = 0; i < files.size(); ++i)
            paths.push_back(fTree->Write(QStringLiteral("series/img%1.dcm").arg(i, 2, 10, QLatin1Char('0')).toStdString(),
                                         files[i]));
        TForm1& f = Open(std::move(arguments));
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        if (f.StringGrid1->rowCount() != 1)
            qWarning("the series folder is not listed");
        QTableWidgetItem* item = f.StringGrid1->item(0, 0);
        QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, {}, f.StringGrid1->visualItemRect(item).center());
        return paths;
    }

    std::vector<fs::path> OpenGreySeries(int count, std::vector<std::string> arguments = {}, QSize size = {64, 48})
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(GreyFile(size.width(), size.height(), i));
        return OpenSeries(files, std::move(arguments));
    }

    // What the window shows: the current item, the selection, the path label, the file read.
    void ExpectShown(int item, const fs::path& path)
    {
        TForm1& f = *fForm;
        QCOMPARE(f.viewMain->IdxItem, item);
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{item});
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(path));
        QCOMPARE(f.ImageView1->IO().Params.FileName, path);
        // The item's row is scrolled into view.
        QVERIFY(f.viewMain->CellRect(item).intersects(f.viewMain->viewport()->rect()));
    }

    void ClickCell(int item, Qt::MouseButton button = Qt::LeftButton)
    {
        TThumbGrid* g = fForm->viewMain;
        g->SetAtTop(-1, item);
        QTest::mouseClick(g->viewport(), button, {}, g->CellRect(item).center());
    }

    void Wheel(QWidget* w, const QPoint& pos, int delta, Qt::KeyboardModifiers mods)
    {
        QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    QImage Grab() const { return fForm->ImageView1->viewport()->grab().toImage(); }

private slots:
    void init()
    {
        fExceptions.clear();
        QSettings().clear(); // each test starts without remembered settings
        fCancelPicker = false;
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        fForm.reset();
        fTree.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
    }

    // ---- Stepping ---------------------------------------------------------------------------------

    void stepping_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("expected");
        QTest::newRow("one item, next") << 1 << 0 << true << 0;
        QTest::newRow("one item, preview") << 1 << 0 << false << 0;
        QTest::newRow("last to first") << 3 << 2 << true << 0;
        QTest::newRow("first to last") << 3 << 0 << false << 2;
        QTest::newRow("none current, next") << 3 << -1 << true << 0;
        QTest::newRow("none current, preview") << 3 << -1 << false << 2;
        QTest::newRow("forward") << 3 << 0 << true << 1;
        QTest::newRow("back") << 3 << 2 << false << 1;
        QTest::newRow("past the end, preview") << 3 << 7 << false << 2;
    }

    void stepping()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(bool, next);
        QFETCH(int, expected);
        std::vector<fs::path> paths = OpenGreySeries(std::max(count, 2));
        TForm1& f = *fForm;
        if (count == 1) {
            // A folder of one file never fills the grid; a one-item list is made directly.
            paths.resize(1);
            f.DicomFiles = paths;
            f.RebuildThumbList();
        }
        QCOMPARE(f.viewMain->ItemCount(), count);
        f.viewMain->IdxItem = start;
        (next ? f.NextBtn : f.PrevBtn)->click();
        ExpectShown(expected, paths[static_cast<size_t>(expected)]);
        QVERIFY(fExceptions.isEmpty());
    }

    void emptyFileListWithThumbnailsOnScreen()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        const std::vector<fs::path> paths = OpenGreySeries(3, {save.native()});
        TForm1& f = *fForm;
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(1, paths[1]);

        // "Open Directory" empties the file list and the user cancels: the thumbnails stay.
        fCancelPicker = true;
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QVERIFY(f.DicomFiles.empty());
        QCOMPARE(f.viewMain->ItemCount(), 3);
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QTest::mouseClick(f.PrevBtn, Qt::LeftButton);
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        ExpectShown(1, paths[1]);
        QVERIFY(!fs::exists(save));
        QCOMPARE(f.ColorIndex, 0);

        // A click on a thumbnail still shows its file.
        ClickCell(2);
        ExpectShown(2, paths[2]);
        QVERIFY(fExceptions.isEmpty());
    }

    void clickOnTheGrid()
    {
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        ClickCell(1);
        ExpectShown(1, paths[1]);
        // Any button shows the item.
        ClickCell(2, Qt::RightButton);
        ExpectShown(2, paths[2]);
        ClickCell(0, Qt::MiddleButton);
        ExpectShown(0, paths[0]);

        // Empty space: no current item; picture and selection stay; the press on no cell empties
        // the path label.
        const QImage before = f.ImageView1->DisplayImage();
        QTest::mouseClick(f.viewMain->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(f.viewMain->IdxItem, -1);
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{0});
        QVERIFY(f.labThumb->text().isEmpty());
        QCOMPARE(f.ImageView1->DisplayImage(), before);

        // From none, "Next" shows the first item and "Preview" the last.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(0, paths[0]);
        QTest::mouseClick(f.viewMain->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(f.PrevBtn, Qt::LeftButton);
        ExpectShown(2, paths[2]);
        QVERIFY(fExceptions.isEmpty());
    }

    // ---- Play -------------------------------------------------------------------------------------

    void playStartsAndStops()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        const std::vector<fs::path> paths = OpenGreySeries(3, {save.native()});
        TForm1& f = *fForm;
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("Play Continiously"));

        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("Stop Playing"));
        QVERIFY(f.Timer1->isActive());
        QCOMPARE(f.Timer1->interval(), 300);
        // Each tick steps like "Next", wrapping at the end.
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 1, 2000);
        ExpectShown(1, paths[1]);
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 2, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 0, 2000);

        // No saving while playing.
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY(!fs::exists(save));
        QCOMPARE(f.ColorIndex, 0);

        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("Play Continiously"));
        QVERIFY(!f.Timer1->isActive());
        const int stopped = f.viewMain->IdxItem;
        QTest::qWait(700);
        QCOMPARE(f.viewMain->IdxItem, stopped);
        QVERIFY(fExceptions.isEmpty());
    }

    void playWithAnEmptyFileListDoesNothing()
    {
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        fCancelPicker = true; // the file list is emptied
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QVERIFY(f.DicomFiles.empty());
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QVERIFY(f.Timer1->isActive());
        QTest::qWait(800);
        QCOMPARE(f.viewMain->IdxItem, 0);
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QVERIFY(!f.Timer1->isActive());
        QVERIFY(fExceptions.isEmpty());
    }

    // ---- Keyboard ---------------------------------------------------------------------------------

    void keysStepAndPlayWhereTheyShould()
    {
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        for (QWidget* w : std::initializer_list<QWidget*>{f.ImageView1, f.viewMain}) {
            w->setFocus();
            QTRY_VERIFY(w->hasFocus());
            f.viewMain->IdxItem = 0;
            QTest::keyClick(w, Qt::Key_Right);
            ExpectShown(1, paths[1]);
            QTest::keyClick(w, Qt::Key_Down);
            ExpectShown(2, paths[2]);
            QTest::keyClick(w, Qt::Key_Down);
            ExpectShown(0, paths[0]);
            QTest::keyClick(w, Qt::Key_Up);
            ExpectShown(2, paths[2]);
            QTest::keyClick(w, Qt::Key_Left);
            ExpectShown(1, paths[1]);
            QTest::keyClick(w, Qt::Key_Space);
            QVERIFY(f.Timer1->isActive());
            QCOMPARE(f.BitBtn2->text(), QStringLiteral("Stop Playing"));
            QTest::keyClick(w, Qt::Key_Space);
            QVERIFY(!f.Timer1->isActive());
            QCOMPARE(f.BitBtn2->text(), QStringLiteral("Play Continiously"));
        }
    }

    // The keys step wherever the focus is in the window; the folder list keeps Up and Down for its
    // rows, and steps with Alt and the arrows.
    void keysWhereverTheFocusIs()
    {
        const std::vector<fs::path> paths = OpenGreySeries(4);
        TForm1& f = *fForm;
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        for (QWidget* w : std::initializer_list<QWidget*>{f.BitBtn1, f.NextBtn, f.PrevBtn, f.tbSize, f.BitBtn2,
                                                          f.ExitButon, f.ImageView1, f.viewMain, f.StringGrid1}) {
            const QByteArray name = w->objectName().toLatin1();
            w->setFocus();
            QTRY_VERIFY2(w->hasFocus(), name.constData());
            const int slider = f.tbSize->value();
            f.viewMain->IdxItem = 0;
            QTest::keyClick(w, Qt::Key_Right);
            QVERIFY2(f.viewMain->IdxItem == 1, name.constData());
            QTest::keyClick(w, Qt::Key_End);
            ExpectShown(3, paths[3]);
            QTest::keyClick(w, Qt::Key_Home);
            ExpectShown(0, paths[0]);
            QTest::keyClick(w, Qt::Key_Left);
            ExpectShown(3, paths[3]);
            QTest::keyClick(w, Qt::Key_Right, Qt::AltModifier);
            ExpectShown(0, paths[0]);
            QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier);
            ExpectShown(3, paths[3]);
            if (w != f.StringGrid1) {
                QTest::keyClick(w, Qt::Key_Down);
                ExpectShown(0, paths[0]);
                QTest::keyClick(w, Qt::Key_Up);
                ExpectShown(3, paths[3]);
            }
            QTest::keyClick(w, Qt::Key_Space);
            QVERIFY2(f.Timer1->isActive(), name.constData());
            QTest::keyClick(w, Qt::Key_Space);
            QVERIFY(!f.Timer1->isActive());
            QCOMPARE(f.tbSize->value(), slider); // the slider does not take the arrows
            QVERIFY(f.isVisible());
        }
        // The folder list's Up and Down move between its rows and leave the file shown alone.
        f.StringGrid1->setFocus();
        f.viewMain->IdxItem = 2;
        f.ShowImage();
        QTest::keyClick(f.StringGrid1, Qt::Key_Down);
        QTest::keyClick(f.StringGrid1, Qt::Key_Up);
        ExpectShown(2, paths[2]);
        // The buttons tell their keys.
        QVERIFY(f.NextBtn->toolTip().contains(QStringLiteral("Right")));
        QVERIFY(f.PrevBtn->toolTip().contains(QStringLiteral("Left")));
        QVERIFY(f.BitBtn2->toolTip().contains(QStringLiteral("Space")));
    }

    void keysDoNothingBeforeTheButtonsShow()
    {
        TForm1& f = Open();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.ImageView1->setFocus();
        QTRY_VERIFY(f.ImageView1->hasFocus());
        QTest::keyClick(f.ImageView1, Qt::Key_Space);
        QVERIFY(!f.Timer1->isActive());
        QTest::keyClick(f.ImageView1, Qt::Key_Right);
        QCOMPARE(f.viewMain->IdxItem, -1);
    }

    // ---- Files that fail --------------------------------------------------------------------------

    void aFileThatCannotBeOpened()
    {
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        ExpectShown(0, paths[0]);
        const QImage before = f.ImageView1->DisplayImage();
        const int top = f.viewMain->verticalScrollBar()->value();
        fs::remove(paths[1]);

        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QCOMPARE(fExceptions.size(), 1);
        QCOMPARE(fExceptions[0], QStringLiteral("\"%1\": The file can no longer be read: it was moved or deleted")
                                     .arg(TForm1::DisplayPath(paths[1])));
        // The selection has moved, and with it the label; the view shows no picture but the reason
        // (the earlier picture must not stand under the new name).
        QCOMPARE(f.viewMain->IdxItem, 1);
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{1});
        QVERIFY(!before.isNull());
        QVERIFY(f.ImageView1->DisplayImage().isNull());
        QVERIFY(f.ImageView1->IEBitmap().IsEmpty());
        QVERIFY2(f.ImageView1->Notice().contains(QStringLiteral("moved or deleted")), qPrintable(f.ImageView1->Notice()));
        QVERIFY(f.ShownFile.empty());
        QVERIFY(!f.SaveImageBtn->isEnabled());
        Q_UNUSED(top);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(paths[1]));

        // The window goes on.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(2, paths[2]);
        QCOMPARE(fExceptions.size(), 1);
    }

    // After a file that cannot be shown, "Save Image" writes nothing; every JPEG written carries the
    // name of the file whose picture it holds.
    void noSavedPictureCarriesAnotherFilesName()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out";
        DataSetBuilder huge;
        huge.Meta(kExplicitLE).Image(65535, 65535, 8).Pixels8({1, 2, 3, 4});
        // A compression the reader does not decode (or, should it learn to, data it cannot decode).
        DataSetBuilder j2k;
        j2k.Meta("1.2.840.10008.1.2.4.91").Image(40, 40, 8).Pixels8(std::vector<uint8_t>(1600, 7));
        const std::string noPixels = std::string(128, '\0') + "DICM" + std::string(64, '\0');
        // Good files of distinct widths between the failing ones: a JPEG's width names its source.
        const std::vector<fs::path> paths = OpenSeries(
            {GreyFile(21, 9, 0), Bytes(huge), GreyFile(23, 9, 1), Bytes(j2k), GreyFile(25, 9, 2), noPixels,
             GreyFile(27, 9, 3)},
            {save.native()});
        TForm1& f = *fForm;
        f.Timer2->stop();
        const std::map<int, int> widths = {{0, 21}, {2, 23}, {4, 25}, {6, 27}};
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 7; ++i) {
                f.ColorIndex = 0;
                ClickCell(i);
                QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(paths[static_cast<size_t>(i)]));
                f.SaveImageBtnClick(); // pressed in code: the button is off while nothing is shown
                QVERIFY2(f.ColorIndex == (widths.count(i) ? 1 : 0), qPrintable(QString::number(i)));
                QCOMPARE(f.SaveImageBtn->isEnabled(), widths.count(i) == 1);
                if (!widths.count(i)) {
                    QVERIFY(f.ImageView1->DisplayImage().isNull());
                    QVERIFY2(!f.ImageView1->Notice().isEmpty(), qPrintable(QString::number(i)));
                }
            }
        }
        // The huge file is told in words, naming the file and the size it claims.
        QVERIFY2(fExceptions.size() == 2, qPrintable(fExceptions.join(QLatin1Char('\n'))));
        QCOMPARE(fExceptions[0], QStringLiteral("\"%1\": The file declares an image of 65535 x 65535 pixels, but holds "
                                                "only %2 bytes: it is damaged")
                                     .arg(TForm1::DisplayPath(paths[1]))
                                     .arg(Bytes(huge).size()));
        std::map<std::string, int> written;
        for (const auto& e : fs::directory_iterator(save))
            written[e.path().filename().native()] = ReadJpeg(e.path()).width;
        const std::map<std::string, int> expected = {
            {"img00.jpg", 21}, {"img02.jpg", 23}, {"img04.jpg", 25}, {"img06.jpg", 27}};
        QCOMPARE(written, expected);
    }

    void playGoesOnPastAFileThatFails()
    {
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        fs::remove(paths[1]);
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 2, 3000);
        QCOMPARE(fExceptions.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(fExceptions.size(), 2, 3000); // reported again on the next round
        QVERIFY(f.Timer1->isActive());
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    }

    void playWaitsWhileAMessageIsOpen()
    {
        // The default handler shows a modal box; the ticks must not open box over box in its loop.
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        fs::remove(paths[1]);
        int depth = 0;
        int deepest = 0;
        int shown = 0;
        CalyxaApplication::ShowException = [&](const QString&) {
            ++depth;
            ++shown;
            deepest = std::max(deepest, depth);
            QDialog box(&f);
            box.setModal(true);
            box.show();
            QTest::qWait(1000); // more than three ticks
            box.close();
            --depth;
        };
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown >= 2, 6000);
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QCOMPARE(deepest, 1);
        QVERIFY(f.viewMain->IdxItem >= 0);
    }

    // ---- Save Image and the notice ------------------------------------------------------------------

    void saveNamesAndTheFolderMade()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "made/by/no/one"; // the last level is made by the first save
        fs::create_directories(saveRoot / "made/by/no");
        const std::vector<fs::path> paths =
            OpenSeries({GreyFile(40, 30, 0), GreyFile(41, 30, 1), GreyFile(42, 30, 2)}, {save.native()});
        TForm1& f = *fForm;
        QVERIFY(f.SaveImageBtn->isVisible());
        QCOMPARE(SaveFolder, fs::path(save.native() + "/"));
        // The files keep the names the test gave them, renamed here to the three kinds of name.
        const char* names[] = {"scan.dcm", "noext", "1.2.840.10008.5"};
        const char* saved[] = {"scan.jpg", "noext.jpg", "1.2.840.10008.jpg"};
        for (size_t i = 0; i < 3; ++i) {
            const fs::path renamed = paths[i].parent_path() / names[i];
            fs::rename(paths[i], renamed);
            f.Items[i]->Name = renamed;
        }
        for (int i = 0; i < 3; ++i) {
            ClickCell(i);
            QVERIFY2(fExceptions.isEmpty(), qPrintable(fExceptions.join(QLatin1Char('\n'))));
            QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
            QVERIFY2(fExceptions.isEmpty(), qPrintable(fExceptions.join(QLatin1Char('\n'))));
            const fs::path target = save / saved[i];
            QVERIFY2(fs::is_regular_file(target), target.c_str());
            const TJpegFacts jpeg = ReadJpeg(target);
            QVERIFY(jpeg.ok);
            QCOMPARE(jpeg.width, 40 + i);
        }
        // Only the three files, no temporary left behind.
        QCOMPARE(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 3);
    }

    void theSavedFile()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out";
        const std::vector<fs::path> paths = OpenSeries({ColourFile(64, 48), GreyFile(33, 21, 4)}, {save.native()});
        TForm1& f = *fForm;
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY2(fExceptions.isEmpty(), qPrintable(fExceptions.join(QLatin1Char('\n'))));
        const TJpegFacts jpeg = ReadJpeg(save / "img00.jpg");
        QVERIFY(jpeg.ok);
        QCOMPARE(QSize(jpeg.width, jpeg.height), QSize(64, 48));
        QCOMPARE(jpeg.components, 3);
        QCOMPARE(jpeg.hSamp[0], 2); // luminance 2 x 2, chrominance 1 x 1
        QCOMPARE(jpeg.vSamp[0], 2);
        QCOMPARE(jpeg.hSamp[1], 1);
        QCOMPARE(jpeg.vSamp[1], 1);
        QCOMPARE(jpeg.hSamp[2], 1);
        QCOMPARE(jpeg.vSamp[2], 1);
        QVERIFY(jpeg.jfif);
        QCOMPARE(jpeg.densityUnit, 1); // dots per inch
        QCOMPARE(jpeg.xDensity, 300);
        QCOMPARE(jpeg.yDensity, 300);
        QVERIFY(!jpeg.progressive);
        QVERIFY(!jpeg.arithmetic);
        QCOMPARE(jpeg.quantTables, 2);
        QVERIFY(jpeg.quantIsQuality80);
        QVERIFY(jpeg.huffmanIsStandard);
        QCOMPARE(jpeg.otherMarkers, 0);
        // The picture: the four colour quarters, as the view shows them.
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
                   std::abs(qBlue(a) - qBlue(b)) < 40;
        };
        QVERIFY(near(jpeg.pixels.pixel(8, 8), qRgb(255, 0, 0)));
        QVERIFY(near(jpeg.pixels.pixel(56, 8), qRgb(0, 255, 0)));
        QVERIFY(near(jpeg.pixels.pixel(8, 40), qRgb(0, 0, 255)));
        QVERIFY(near(jpeg.pixels.pixel(56, 40), qRgb(255, 255, 255)));

        // A grey picture is written as colour too, its three channels equal.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        const TJpegFacts grey = ReadJpeg(save / "img01.jpg");
        QVERIFY(grey.ok);
        QCOMPARE(grey.components, 3);
        const QRgb p = grey.pixels.pixel(20, 10);
        QVERIFY(std::abs(qRed(p) - qGreen(p)) <= 2 && std::abs(qBlue(p) - qGreen(p)) <= 2);
        QVERIFY(std::abs(qGreen(p) - GreyAt(20, 10, 4)) < 12);
    }

    void overwriteAndTheNotice()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        const std::vector<fs::path> paths = OpenGreySeries(2, {save.native()});
        TForm1& f = *fForm;
        f.Timer2->stop(); // the ticks are given by hand below
        QCOMPARE(f.ColorIndex, 0);
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QCOMPARE(f.ColorIndex, 1);
        const fs::path target = save / "img00.jpg";
        const std::string first = ReadAll(target);

        // The seven ticks: six colours, then the panel's colour, then idle.
        const QColor colours[] = {QColor(255, 255, 15), QColor(230, 138, 0), QColor(226, 75, 3),
                                  QColor(198, 4, 4),    QColor(143, 3, 3),   QColor(100, 2, 2)};
        const auto text = [&] { return f.ImageSaved->palette().color(QPalette::WindowText); };
        for (int i = 0; i < 6; ++i) {
            f.Timer2Timer();
            QCOMPARE(text(), colours[i]);
            QCOMPARE(f.ColorIndex, i + 2);
        }
        f.Timer2Timer();
        QCOMPARE(text(), f.Panel2->palette().color(QPalette::Window));
        QCOMPARE(text(), QColor(Qt::black));
        QCOMPARE(f.ColorIndex, 0);
        f.Timer2Timer(); // idle: nothing changes
        QCOMPARE(text(), QColor(Qt::black));
        QCOMPARE(f.ColorIndex, 0);

        // Saving again replaces the file and restarts a running notice at its start.
        f.Timer2Timer();
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        f.Timer2Timer();
        f.Timer2Timer();
        QCOMPARE(f.ColorIndex, 3);
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "not a picture";
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QCOMPARE(f.ColorIndex, 1);
        QCOMPARE(ReadAll(target), first);

        // On the window's own timer the notice runs out in seven ticks of 200 ms.
        f.Timer2->start();
        QTRY_COMPARE_WITH_TIMEOUT(f.ColorIndex, 0, 3000);
        QCOMPARE(text(), QColor(Qt::black));
        QVERIFY(fExceptions.isEmpty());
    }

    void saveIgnoredWithoutACurrentFile()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        OpenGreySeries(3, {save.native()});
        TForm1& f = *fForm;
        // No current item (a click on empty grid space), or one past the file list.
        QTest::mouseClick(f.viewMain->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        f.viewMain->IdxItem = 3;
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY(!fs::exists(save));
        QCOMPARE(f.ColorIndex, 0);
        QVERIFY(fExceptions.isEmpty());
    }

    void anEmptyPictureIsNotSaved()
    {
        // A file the reader finds no picture in leaves the view empty.
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        const std::string noPixels = std::string(128, '\0') + "DICM" + std::string(64, '\0');
        OpenSeries({GreyFile(20, 10, 0), noPixels}, {save.native()});
        TForm1& f = *fForm;
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QCOMPARE(f.viewMain->IdxItem, 1);
        QVERIFY(f.ImageView1->IEBitmap().IsEmpty());
        QVERIFY(f.ImageView1->DisplayImage().isNull());
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY(!fs::exists(save));
        QCOMPARE(f.ColorIndex, 0);
        QVERIFY(fExceptions.isEmpty());
    }

    void aFolderThatCannotBeMade()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "missing/parent/";
        OpenGreySeries(2, {save.native()});
        TForm1& f = *fForm;
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QCOMPARE(fExceptions.size(), 1);
        const QString target = TForm1::DisplayPath(save / "img00.jpg");
        QVERIFY2(fExceptions[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)),
                 qPrintable(fExceptions[0]));
        QCOMPARE(f.ColorIndex, 0);
        QVERIFY(!fs::exists(saveRoot / "missing"));
    }

    // ---- The image view ---------------------------------------------------------------------------

    void smallPictureCentredAtFullSize()
    {
        OpenGreySeries(2, {}, {64, 48});
        TImageView* v = fForm->ImageView1;
        QCOMPARE(v->Zoom(), 100.0);
        const QSize vp = v->viewport()->size();
        QCOMPARE(v->PictureRect(), QRectF((vp.width() - 64) / 2, (vp.height() - 48) / 2, 64, 48));
        QVERIFY(!v->horizontalScrollBar()->isVisible());
        QVERIFY(!v->verticalScrollBar()->isVisible());
        QCOMPARE(v->frameShape(), QFrame::NoFrame);
        QVERIFY(!v->DrawsFiltered());

        const QImage shot = Grab();
        const QPoint o = v->PictureRect().topLeft().toPoint();
        for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(5, 7), QPoint(63, 47), QPoint(30, 20)})
            QCOMPARE(shot.pixel(o + p), Grey(GreyAt(p.x(), p.y(), 0)));
        QCOMPARE(shot.pixel(0, 0), qRgb(0, 0, 0)); // black around the picture
        QCOMPARE(shot.pixel(vp.width() - 1, vp.height() - 1), qRgb(0, 0, 0));
    }

    void picturesShowAs24BitColour()
    {
        OpenSeries({ColourFile(40, 20), Grey16File(32, 16, 3)});
        TImageView* v = fForm->ImageView1;
        QCOMPARE(v->IEBitmap().PixelFormat(), TIEPixelFormat::ie24RGB);
        const QImage& colour = v->DisplayImage();
        QCOMPARE(colour.pixel(2, 2), qRgb(255, 0, 0));
        QCOMPARE(colour.pixel(30, 2), qRgb(0, 255, 0));
        QCOMPARE(colour.pixel(2, 15), qRgb(0, 0, 255));
        QCOMPARE(colour.pixel(30, 15), qRgb(255, 255, 255));
        const QImage shot = Grab();
        QCOMPARE(shot.pixel(v->PictureRect().topLeft().toPoint() + QPoint(2, 2)), qRgb(255, 0, 0));

        // 16-bit grey: three equal channels of the high byte.
        QTest::mouseClick(fForm->NextBtn, Qt::LeftButton);
        QCOMPARE(v->IEBitmap().PixelFormat(), TIEPixelFormat::ie24RGB);
        QCOMPARE(v->DisplayImage().size(), QSize(32, 16));
        QCOMPARE(v->DisplayImage().pixel(9, 4), Grey(GreyAt(9, 4, 3)));

        // A buffer put in another format is converted in place when the view takes it.
        TIEBitmap& b = v->IEBitmap();
        b.Allocate(3, 2, TIEPixelFormat::ie8g);
        b.Scanline(1)[2] = 200;
        v->Update();
        QCOMPARE(b.PixelFormat(), TIEPixelFormat::ie24RGB);
        QCOMPARE(v->DisplayImage().pixel(2, 1), Grey(200));
        QCOMPARE(v->DisplayImage().pixel(0, 0), Grey(0));
    }

    void largePictureScrollsFromItsCentre()
    {
        OpenGreySeries(2, {}, {1500, 1200});
        TImageView* v = fForm->ImageView1;
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible() && v->verticalScrollBar()->isVisible());
        const QSize vp = v->viewport()->size();
        QCOMPARE(v->horizontalScrollBar()->maximum(), 1500 - vp.width());
        QCOMPARE(v->verticalScrollBar()->maximum(), 1200 - vp.height());
        // The centre of the picture is at the centre of the view.
        const QPointF c = v->ViewToPicture(QPointF(vp.width() / 2.0, vp.height() / 2.0));
        QVERIFY2(std::abs(c.x() - 750) <= 1 && std::abs(c.y() - 600) <= 1, qPrintable(QStringLiteral("%1,%2").arg(c.x()).arg(c.y())));

        // A picture of the same size keeps the place the user looks at.
        v->SetViewXY(10, 20);
        QTest::mouseClick(fForm->NextBtn, Qt::LeftButton);
        QCOMPARE(fForm->viewMain->IdxItem, 1);
        QCOMPARE(v->ViewX(), 10);
        QCOMPARE(v->ViewY(), 20);
    }

    void clickZoomsCentredOnThePoint()
    {
        OpenGreySeries(2, {}, {1500, 1200});
        TImageView* v = fForm->ImageView1;
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QWidget* vp = v->viewport();
        const QPoint at(vp->width() / 3, vp->height() / 4);
        const QPointF picked = v->ViewToPicture(at);

        QTest::mouseClick(vp, Qt::LeftButton, {}, at);
        QCOMPARE(v->Zoom(), 150.0);
        QCOMPARE(v->HintText(), QStringLiteral("Zoom 150%"));
        // Drawn unfiltered while the user zooms, filtered once that ends.
        QVERIFY(v->Interacting());
        QVERIFY(!v->DrawsFiltered());
        QTRY_VERIFY(v->DrawsFiltered());
        QTRY_VERIFY(v->HintText().isEmpty());
        const QPointF centre = v->ViewToPicture(QPointF(vp->width() / 2.0, vp->height() / 2.0));
        QVERIFY2(std::abs(centre.x() - picked.x()) <= 1.5 && std::abs(centre.y() - picked.y()) <= 1.5,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(picked.x()).arg(picked.y())));

        // A right click zooms out, again about the point clicked.
        const QPoint at2(vp->width() / 2 + 40, vp->height() / 2 - 30);
        const QPointF picked2 = v->ViewToPicture(at2);
        QTest::mouseClick(vp, Qt::RightButton, {}, at2);
        QCOMPARE(v->Zoom(), 100.0);
        const QPointF centre2 = v->ViewToPicture(QPointF(vp->width() / 2.0, vp->height() / 2.0));
        QVERIFY(std::abs(centre2.x() - picked2.x()) <= 1.5 && std::abs(centre2.y() - picked2.y()) <= 1.5);
        QTest::mouseClick(vp, Qt::RightButton, {}, at2);
        QVERIFY(v->Zoom() < 100.0);

        // The zoom the user chose stays for the next file.
        const double chosen = v->Zoom();
        QTest::mouseClick(fForm->NextBtn, Qt::LeftButton);
        QCOMPARE(fForm->viewMain->IdxItem, 1);
        QCOMPARE(v->Zoom(), chosen);
        QVERIFY(fExceptions.isEmpty());
    }

    void smallPictureZoomedPastTheViewGetsScrollBars()
    {
        OpenSeries({StripesFile(300, 250), StripesFile(300, 250)});
        TImageView* v = fForm->ImageView1;
        QWidget* vp = v->viewport();
        QVERIFY(!v->horizontalScrollBar()->isVisible());
        for (int i = 0; i < 4; ++i) // 150, 200, 300, 400 %
            QTest::mouseClick(vp, Qt::LeftButton, {}, v->PictureToView(QPointF(120, 140)).toPoint());
        QCOMPARE(v->Zoom(), 400.0);
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible() && v->verticalScrollBar()->isVisible());
        QCOMPARE(v->horizontalScrollBar()->maximum(), 1200 - vp->width());
        QCOMPARE(v->verticalScrollBar()->maximum(), 1000 - vp->height());
        // The scroll bars took room from the view; the point clicked is still at its centre.
        const QPointF centre = v->ViewToPicture(QPointF(vp->width() / 2.0, vp->height() / 2.0));
        QVERIFY2(std::abs(centre.x() - 120) <= 1.5 && std::abs(centre.y() - 140) <= 1.5,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));

        // A zoomed picture is drawn unfiltered while the user zooms (black and white blocks) and
        // filtered once that ends (grey ramps between the columns).
        const auto greys = [&] {
            const QImage shot = Grab();
            const QPoint p = v->PictureToView(QPointF(110, 130)).toPoint();
            int n = 0;
            for (int x = 0; x < 24; ++x) {
                const int g = qGray(shot.pixel(p + QPoint(x, 0)));
                n += g > 5 && g < 250 ? 1 : 0;
            }
            return n;
        };
        QTest::mouseClick(vp, Qt::LeftButton, {}, v->PictureToView(QPointF(120, 140)).toPoint());
        QCOMPARE(v->Zoom(), 600.0);
        QVERIFY(!v->DrawsFiltered());
        const int blocky = greys();
        QTRY_VERIFY(v->DrawsFiltered());
        const int smooth = greys();
        QVERIFY2(blocky == 0 && smooth >= 12, qPrintable(QStringLiteral("%1 %2").arg(blocky).arg(smooth)));
    }

    void ctrlWheelZoomsAboutThePointer()
    {
        OpenGreySeries(2, {}, {1500, 1200});
        TImageView* v = fForm->ImageView1;
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QWidget* vp = v->viewport();
        // Near the centre, so that no step runs into the end of the scroll range.
        const QPoint at(vp->width() / 2 + 30, vp->height() / 2 + 10);
        const QPointF under = v->ViewToPicture(at);
        Wheel(vp, at, 120, Qt::ControlModifier);
        QCOMPARE(v->Zoom(), 150.0);
        QPointF now = v->ViewToPicture(at);
        QVERIFY(std::abs(now.x() - under.x()) <= 1 && std::abs(now.y() - under.y()) <= 1);
        Wheel(vp, at, -240, Qt::ControlModifier);
        QCOMPARE(v->Zoom(), 66.666667);
        // Half notches add up.
        Wheel(vp, at, 60, Qt::ControlModifier);
        QVERIFY(v->Zoom() < 67);
        Wheel(vp, at, 60, Qt::ControlModifier);
        QCOMPARE(v->Zoom(), 100.0);
        now = v->ViewToPicture(at);
        QVERIFY2(std::abs(now.x() - under.x()) <= 1 && std::abs(now.y() - under.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(now.x()).arg(now.y()).arg(under.x()).arg(under.y())));

        // Without Ctrl the wheel scrolls.
        const int y = v->ViewY();
        Wheel(vp, at, -120, Qt::NoModifier);
        QCOMPARE(v->Zoom(), 100.0);
        QVERIFY(v->ViewY() > y);
        QVERIFY(v->Interacting());
    }

    void dragDrawsASelection()
    {
        OpenGreySeries(2, {}, {200, 150});
        TImageView* v = fForm->ImageView1;
        QWidget* vp = v->viewport();
        const QPoint a = v->PictureToView(QPointF(20, 30)).toPoint();
        const QPoint b = v->PictureToView(QPointF(120, 80)).toPoint();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        QTest::mouseMove(vp, (a + b) / 2);
        QTest::mouseMove(vp, b);
        QCOMPARE(v->SelectedRect(), QRect(20, 30, 100, 50));
        QCOMPARE(v->HintText(), QStringLiteral("100 x 50"));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        QCOMPARE(v->Zoom(), 100.0); // a drag does not zoom
        QCOMPARE(v->SelectedRect(), QRect(20, 30, 100, 50));
        QTRY_VERIFY(v->HintText().isEmpty());

        // The rectangle is drawn: its outline differs from the picture below it.
        const QImage shot = Grab();
        const QImage plain = v->DisplayImage();
        const QPoint o = v->PictureRect().topLeft().toPoint();
        int changed = 0;
        for (int x = 30; x < 110; ++x)
            changed += shot.pixel(o + QPoint(x, 30)) != plain.pixel(x, 30) ? 1 : 0;
        QVERIFY2(changed > 20, qPrintable(QString::number(changed)));

        // Dragged up and left, and beyond the picture: clamped to it.
        QTest::mousePress(vp, Qt::LeftButton, {}, b);
        QTest::mouseMove(vp, QPoint(1, 1));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(v->SelectedRect(), QRect(0, 0, 120, 80));
        // A click (no drag) zooms and lets the selection go; a new picture does too.
        QTest::mouseClick(vp, Qt::LeftButton, {}, a);
        QVERIFY(v->SelectedRect().isEmpty());
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        QTest::mouseMove(vp, a + QPoint(30, 30));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, a + QPoint(30, 30));
        QVERIFY(!v->SelectedRect().isEmpty());
        QTest::mouseClick(fForm->NextBtn, Qt::LeftButton);
        QVERIFY(v->SelectedRect().isEmpty());
    }

    void movingTheMouseScrollsALargePicture()
    {
        OpenGreySeries(2, {}, {1500, 1200});
        TImageView* v = fForm->ImageView1;
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QWidget* vp = v->viewport();
        const int w = vp->width();
        const int h = vp->height();
        const int x0 = v->ViewX();
        const int y0 = v->ViewY();
        QTest::mouseMove(vp, QPoint(w / 2, h / 2));
        QCOMPARE(v->ViewX(), x0); // the first move only sets where the pointer is
        QTest::mouseMove(vp, QPoint(w / 2 + 20, h / 2));
        QVERIFY(v->ViewX() > x0);
        QCOMPARE(v->ViewY(), y0);
        QVERIFY(v->Interacting());
        // Reaching the view's edge brings the picture's edge.
        QTest::mouseMove(vp, QPoint(w - 1, h - 1));
        QCOMPARE(v->ViewX(), v->horizontalScrollBar()->maximum());
        QCOMPARE(v->ViewY(), v->verticalScrollBar()->maximum());
        QTest::mouseMove(vp, QPoint(w / 2, h / 2));
        QTest::mouseMove(vp, QPoint(1, 1)); // (QTest takes (0, 0) for the widget's centre)
        QCOMPARE(v->ViewX(), 0);
        QCOMPARE(v->ViewY(), 0);
        QTRY_VERIFY(!v->Interacting());

        // A picture smaller than the view does not move.
        while (v->PictureRect().width() >= w || v->PictureRect().height() >= h)
            QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(w / 2, h / 2));
        QTRY_VERIFY(!v->horizontalScrollBar()->isVisible());
        const QRectF r = v->PictureRect();
        QTest::mouseMove(vp, QPoint(w / 3, h / 3));
        QTest::mouseMove(vp, QPoint(w - 2, h - 2));
        QCOMPARE(v->PictureRect(), r);
    }
};

} // namespace calyxa

int main(int argc, char** argv)
{
    calyxa::CalyxaApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // This run's own settings, apart from the user's and from other suites running at the same time.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    calyxa::TImageViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TImageViewerTest.moc"
