// Viewing, stepping, playing and saving, driven through the real main window.
#include "CalyxaApplication.h"
#include "DataSetBuilder.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TestPictures.h"
#include "WaitShown.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#include "TThumbList.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
using test::Bytes;
using test::ColourFile;
using test::DataSetBuilder;
using test::GreyAt;
using test::GreyFile;
using test::ScanTree;

namespace {

constexpr const char* kExplicitLE = test::kPicturesSyntax;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, and ReadJpeg turns that into a result with ok false.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What libjpeg reads from a JPEG file: its header, tables, markers and pixels.
struct TJpegFacts {
    // Set as the last step of ReadJpeg, so an early return leaves it false and the other fields
    // must then not be relied on.
    bool ok = false;
    int width = 0, height = 0, components = 0;
    // Indexed by component. A JPEG with one component fills only slot 0, and the others stay zero.
    int hSamp[3] = {}, vSamp[3] = {};
    bool jfif = false, progressive = false, arithmetic = false;
    // -1 means that no header was read, which keeps it apart from 0, the value JFIF uses for a
    // density without a unit.
    int densityUnit = -1, xDensity = 0, yDensity = 0;
    int quantTables = 0;
    bool quantIsQuality80 = false;
    bool huffmanIsStandard = false;
    int otherMarkers = 0; // APPn (beyond the JFIF APP0) and COM markers
    QImage pixels;        // decoded as RGB
};

// Decodes the file with libjpeg and, beside it, sets up a compressor that never writes anything:
// its tables serve only as the reference the file's tables are compared with.
TJpegFacts ReadJpeg(const fs::path& file)
{
    TJpegFacts f;
    const std::string bytes = ReadAll(file);
    // Covers the missing and the empty file. No libjpeg object exists yet, so there is nothing to
    // destroy on this path.
    if (bytes.size() < 4)
        return f;

    // The tables a baseline encoder at quality 80 with the standard Huffman tables uses.
    jpeg_compress_struct c{};
    jpeg_error_mgr cerr{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. Each of the two objects has its own.
    c.err = jpeg_std_error(&cerr);
    jpeg_create_compress(&c);
    // jpeg_set_defaults picks the sampling and the table slots from the input colour space, so
    // this has to be set first.
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    // Must follow jpeg_set_defaults, which installs tables of its own default quality. TRUE limits
    // the entries to 1..255, as baseline JPEG requires.
    jpeg_set_quality(&c, 80, TRUE);

    jpeg_decompress_struct d{};
    jpeg_error_mgr derr{};
    d.err = jpeg_std_error(&derr);
    jpeg_create_decompress(&d);
    // libjpeg reads straight from this buffer without copying it, so bytes must stay alive and
    // unchanged until the decompressor is destroyed.
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // Saving has to be requested before jpeg_read_header, since libjpeg otherwise skips these
    // markers and marker_list stays empty. The loop covers APP0 to APP15, and 0xFFFF keeps each
    // one at full length.
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&d, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
        // Both objects own memory pools, so this path must release the compressor as well as the
        // decompressor.
        jpeg_destroy_decompress(&d);
        jpeg_destroy_compress(&c);
        return f;
    }
    f.width = static_cast<int>(d.image_width);
    f.height = static_cast<int>(d.image_height);
    f.components = d.num_components;
    // The bound keeps a four-component file from running past the three-element arrays, and a grey
    // file from reading components it does not have.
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
    // An APP0 counts as the JFIF one only if its data starts with "JFIF" and the zero byte after
    // it. The length test comes first so that memcmp never reads past a shorter marker; an APP0
    // with other content is counted.
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
        if (m->marker != JPEG_APP0 || m->data_length < 5 || std::memcmp(m->data, "JFIF", 5) != 0)
            ++f.otherMarkers;
    // Starts true and is only ever cleared, so a file without tables would keep it true. The count
    // in quantTables has to be checked along with it.
    f.quantIsQuality80 = true;
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        if (!d.quant_tbl_ptrs[t])
            continue;
        ++f.quantTables;
        // Compared slot by slot, so a table in a slot the reference leaves empty also clears the
        // flag.
        if (!c.quant_tbl_ptrs[t]
            || std::memcmp(d.quant_tbl_ptrs[t]->quantval, c.quant_tbl_ptrs[t]->quantval, sizeof(UINT16) * DCTSIZE2)
                != 0)
            f.quantIsQuality80 = false;
    }
    f.huffmanIsStandard = true;
    // Slots 0 and 1 are the only ones baseline JPEG allows. Unlike the quantisation check, a table
    // absent on either side counts as a mismatch here.
    for (int t = 0; t < 2; ++t) {
        for (auto [dt, ct] : {std::pair{d.dc_huff_tbl_ptrs[t], c.dc_huff_tbl_ptrs[t]},
                              std::pair{d.ac_huff_tbl_ptrs[t], c.ac_huff_tbl_ptrs[t]}}) {
            if (!dt || !ct || std::memcmp(dt->bits, ct->bits, sizeof dt->bits) != 0
                || std::memcmp(dt->huffval, ct->huffval, sizeof dt->huffval) != 0)
                f.huffmanIsStandard = false;
        }
    }
    // jpeg_read_header chooses an output colour space itself, so this must come after it and
    // before jpeg_start_decompress. It guarantees three bytes a pixel, which is what Format_RGB888
    // holds.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    f.pixels = QImage(f.width, f.height, QImage::Format_RGB888);
    while (d.output_scanline < d.output_height) {
        // The row address is taken from QImage each time because its rows are padded to four
        // bytes: a picture 33 pixels wide has 99 bytes of pixels in a row of 100.
        JSAMPROW row = f.pixels.scanLine(static_cast<int>(d.output_scanline));
        // Reads one row and advances output_scanline, which is what ends the loop.
        jpeg_read_scanlines(&d, &row, 1);
    }
    // Allowed only once all rows have been read, which the loop above ensures.
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    jpeg_destroy_compress(&c);
    f.ok = true;
    return f;
}

} // namespace

// Each test builds its own window, usually through OpenSeries, which writes files, scans them and
// shows the first. The test then clicks or types and checks the window with ExpectShown, the
// reports in fExceptions, or the files saved. init and cleanup run around every test and every
// data row, so no window, tree or setting carries over.
class TImageViewerTest : public QObject {
    Q_OBJECT

private:
    // Owns the window. The references the tests take from it are valid only until cleanup resets
    // it.
    std::unique_ptr<TForm1> fForm;
    // The folder the picker answers with. While it is null, as after a plain Open, the picker
    // gives an empty path.
    std::unique_ptr<ScanTree> fTree;
    // Filled by the handler that init installs. A test that replaces the handler gets nothing
    // here.
    QStringList fExceptions;
    bool fCancelPicker = false; // the stand-in picker answers as if the user cancelled

    // Makes and shows the window without scanning anything. The arguments go to the form as a
    // command line would; the tests that save pass the save folder as the only one.
    TForm1& Open(std::vector<std::string> arguments = {})
    {
        fForm = std::make_unique<TForm1>(std::move(arguments));
        // An empty path is the answer for a cancelled pick. The condition is evaluated at each
        // call, so a test can set fCancelPicker after the window is open and have it apply to the
        // next click.
        fForm->BrowseForFolder = [this](const QString&, const fs::path&, bool) {
            return fTree && !fCancelPicker ? fTree->Root() : fs::path();
        };
        // Messages are dropped, not recorded; only exceptions reach fExceptions.
        fForm->ShowMessage = [](const QString&) {};
        fForm->show();
        // A warning and not QVERIFY, because QVERIFY leaves the function with a plain return and
        // this one has to return a value. The same holds for the checks in OpenSeries.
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
        // The number is padded to two digits, as in img00.dcm and img01.dcm, so that sorting by
        // name gives the index order for up to 100 files.
        for (size_t i = 0; i < files.size(); ++i)
            paths.push_back(fTree->Write(
                QStringLiteral("series/img%1.dcm").arg(i, 2, 10, QLatin1Char('0')).toStdString(), files[i]));
        TForm1& f = Open(std::move(arguments));
        // Runs the picker installed by Open, which returns the tree's root, so the files must
        // already be written. They share one folder, hence the single row expected next.
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        if (f.StringGrid1->rowCount() != 1)
            qWarning("the series folder is not listed");
        QTableWidgetItem* item = f.StringGrid1->item(0, 0);
        // The click goes to the viewport because a Qt item view receives its mouse events there,
        // and visualItemRect is in viewport coordinates.
        QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, {}, f.StringGrid1->visualItemRect(item).center());
        if (!test::WaitShown(f))
            qWarning("the first file is not shown");
        // In the order of files, so that paths[i] is the path the tests expect for grid item i.
        return paths;
    }

    // The index goes to GreyFile as its third argument, the one GreyAt takes to work out the
    // expected grey. Use a count of at least 2, since a single file does not fill the grid.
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
        // A check that fails in here leaves only this helper. The test is marked as failed, but
        // its remaining lines still run.
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.viewMain->IdxItem, item);
        // The selection must hold this item and no other. It is checked apart from IdxItem because
        // the two can differ, as after a click on empty space.
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{item});
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(path));
        QCOMPARE(f.ImageView1->IO().Params.FileName, path);
        // The item's row is scrolled into view.
        QVERIFY(f.viewMain->CellRect(item).intersects(f.viewMain->viewport()->rect()));
    }

    void ClickCell(int item, Qt::MouseButton button = Qt::LeftButton)
    {
        TThumbGrid* g = fForm->viewMain;
        // Scrolls before CellRect is asked for its place: the click uses viewport coordinates, and
        // a centre outside the viewport would not hit the cell.
        g->SetAtTop(-1, item);
        QTest::mouseClick(g->viewport(), button, {}, g->CellRect(item).center());
        QVERIFY(test::WaitShown(*fForm));
    }

private slots:
    void init()
    {
        fExceptions.clear();
        QSettings().clear(); // each test starts without remembered settings
        fCancelPicker = false;
        // The handler is static and captures this fixture, so it would outlive the test if cleanup
        // did not put the default back.
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        // The window goes first, while the tree holding its files still exists and the recording
        // handler is still installed, so a report made during closing lands in fExceptions and
        // opens no box.
        fForm.reset();
        fTree.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
    }

    // ---- Stepping ---------------------------------------------------------------------------------

    void stepping_data()
    {
        // start is written straight into IdxItem: -1 stands for no current item, and 7 lies beyond
        // a list of three. next chooses the button.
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
        // Stepping back from 7 is expected to land on the last item, 2, and not on 6, which does
        // not exist.
        QTest::newRow("past the end, preview") << 3 << 7 << false << 2;
    }

    void stepping()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(bool, next);
        QFETCH(int, expected);
        // At least two files are written even for the one-item rows, because OpenSeries needs a
        // grid that fills.
        std::vector<fs::path> paths = OpenGreySeries(std::max(count, 2));
        TForm1& f = *fForm;
        if (count == 1) {
            // A folder of one file never fills the grid; a one-item list is made directly.
            paths.resize(1);
            // The shortened list has to be in place before RebuildThumbList, so that the item
            // count checked below follows from it.
            f.DicomFiles = paths;
            f.RebuildThumbList();
        }
        QCOMPARE(f.viewMain->ItemCount(), count);
        // Assigned directly because no click can produce a start such as 7.
        f.viewMain->IdxItem = start;
        (next ? f.NextBtn : f.PrevBtn)->click();
        ExpectShown(expected, paths[static_cast<size_t>(expected)]);
        QVERIFY(fExceptions.isEmpty());
    }

    // A cancelled "Open Directory" keeps the file list with its thumbnails: Next, Preview, Save
    // Image and a click on a thumbnail act on the files shown.
    void aCancelledPickKeepsTheFilesWithTheirThumbnails()
    {
        ScanTree saveRoot;
        // Lies in a tree of its own, away from the scanned files, and is not created here. Whether
        // it exists later therefore tells whether anything was saved.
        const fs::path save = saveRoot / "out/";
        const std::vector<fs::path> paths = OpenGreySeries(3, {save.native()});
        TForm1& f = *fForm;
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(1, paths[1]);

        // From here the picker answers with an empty path, so the next click on BitBtn1 is a
        // cancelled pick.
        fCancelPicker = true;
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QCOMPARE(f.DicomFiles.size(), size_t(3));
        QCOMPARE(f.viewMain->ItemCount(), 3);
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(2, paths[2]);
        QTest::mouseClick(f.PrevBtn, Qt::LeftButton);
        ExpectShown(1, paths[1]);
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        // A successful save sets ColorIndex to 1, which starts the notice; 0 means that it is
        // idle.
        QCOMPARE(f.ColorIndex, 1);
        QVERIFY(fs::exists(save));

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
        // The point (3, 3) lies in the margin before the first cell, so the press hits no item.
        QTest::mouseClick(f.viewMain->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(f.viewMain->IdxItem, -1);
        // The selection still names item 0 although IdxItem is already -1.
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{0});
        QVERIFY(f.labThumb->text().isEmpty());
        QCOMPARE(f.ImageView1->DisplayImage(), before);

        // From none, "Next" shows the first item and "Preview" the last.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(0, paths[0]);
        // The step before made item 0 current again, so the current item has to be cleared once
        // more before "Preview" is tried from none.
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
        // At one tick every 300 ms, the 2000 ms limits below leave room for several ticks, and
        // each wait ends as soon as the item is reached.
        QCOMPARE(f.Timer1->interval(), 300);
        // Each tick steps like "Next", wrapping at the end.
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 1, 2000);
        ExpectShown(1, paths[1]);
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 2, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(f.viewMain->IdxItem, 0, 2000);

        // No saving while playing.
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        // The folder would have been made by the first save, so its absence shows that the click
        // wrote nothing.
        QVERIFY(!fs::exists(save));
        QCOMPARE(f.ColorIndex, 0);

        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("Play Continiously"));
        QVERIFY(!f.Timer1->isActive());
        const int stopped = f.viewMain->IdxItem;
        // Long enough for two ticks of 300 ms but not three. Two steps in a list of three cannot
        // return to the same item, so a timer still running would be noticed.
        QTest::qWait(700);
        QCOMPARE(f.viewMain->IdxItem, stopped);
        QVERIFY(fExceptions.isEmpty());
    }

    void playAfterACancelledPickPlaysTheFilesShown()
    {
        const std::vector<fs::path> paths = OpenGreySeries(3);
        TForm1& f = *fForm;
        fCancelPicker = true; // the file list stays
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QCOMPARE(f.DicomFiles.size(), size_t(3));
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        QVERIFY(f.Timer1->isActive());
        // OpenSeries leaves item 0 shown, so any other index proves that a tick has stepped.
        QTRY_VERIFY(f.viewMain->IdxItem != 0);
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
        // A widget gets the keyboard focus only in an active window, so the focus checks below
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        for (QWidget* w : std::initializer_list<QWidget*>{f.ImageView1, f.viewMain}) {
            w->setFocus();
            QTRY_VERIFY(w->hasFocus());
            // The round for the first widget ends on item 1, so the second needs the same start
            // again. The keys then walk 0, 1, 2, 0, 2, 1, crossing the end of the list in both
            // directions.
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
        // The list includes widgets that have their own use for these keys: a focused Qt button
        // normally takes Space as a press, and a slider takes the arrows, Home and End.
        for (QWidget* w : std::initializer_list<QWidget*>{f.BitBtn1, f.NextBtn, f.PrevBtn, f.tbSize, f.BitBtn2,
                                                          f.ExitButon, f.ImageView1, f.viewMain, f.StringGrid1}) {
            // Kept in a variable because QVERIFY2 takes a bare pointer, which must stay valid
            // while the message is used.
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
            // From item 0 this wraps to 3. Alt with Right then wraps back to 0, and Alt with Left
            // to 3 again, so the plain and the Alt keys are each seen to step.
            QTest::keyClick(w, Qt::Key_Left);
            ExpectShown(3, paths[3]);
            QTest::keyClick(w, Qt::Key_Right, Qt::AltModifier);
            ExpectShown(0, paths[0]);
            QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier);
            ExpectShown(3, paths[3]);
            // The folder list is left out because it uses Up and Down for its own rows; its case
            // follows after the loop.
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
            // With the focus on ExitButon, a Space taken as a press of that button would have
            // closed the window.
            QVERIFY(f.isVisible());
        }
        // The folder list's Up and Down move between its rows and leave the file shown alone.
        f.StringGrid1->setFocus();
        f.viewMain->IdxItem = 2;
        // Assigning IdxItem only moves the current item, so the picture has to be loaded
        // explicitly before the keys are tried.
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
        // Opened without a tree, so nothing is scanned and the grid has no items.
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
        fs::remove(paths[1]); // after the read-ahead may have read it: it is read again

        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QVERIFY(test::WaitShown(f));
        // Exactly one report: the missing file must not be announced twice for a single step.
        QCOMPARE(fExceptions.size(), 1);
        QCOMPARE(fExceptions[0],
                 QStringLiteral("\"%1\": The file can no longer be read: it was moved or deleted")
                     .arg(TForm1::DisplayPath(paths[1])));
        // The selection has moved, and with it the label; the view shows no picture but the reason
        // (the earlier picture must not stand under the new name).
        QCOMPARE(f.viewMain->IdxItem, 1);
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{1});
        // Shows that a picture was there before the step, without which the null picture checked
        // next would prove nothing.
        QVERIFY(!before.isNull());
        QVERIFY(f.ImageView1->DisplayImage().isNull());
        QVERIFY(f.ImageView1->IEBitmap().IsEmpty());
        QVERIFY2(f.ImageView1->Notice().contains(QStringLiteral("moved or deleted")),
                 qPrintable(f.ImageView1->Notice()));
        QVERIFY(f.ShownFile.empty());
        // With no file shown there is nothing to save, so the button has to be off.
        QVERIFY(!f.SaveImageBtn->isEnabled());
        Q_UNUSED(top);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(paths[1]));

        // The window goes on.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        ExpectShown(2, paths[2]);
        // Still the one report from before, so showing the good file added none.
        QCOMPARE(fExceptions.size(), 1);
    }

    // After a file that cannot be shown, "Save Image" writes nothing; every JPEG written carries the
    // name of the file whose picture it holds.
    void noSavedPictureCarriesAnotherFilesName()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out";
        DataSetBuilder huge;
        // Declares 65535 x 65535 pixels, over four billion bytes at 8 bits each, but carries only
        // four bytes of pixel data.
        huge.Meta(kExplicitLE).Image(65535, 65535, 8).Pixels8({1, 2, 3, 4});
        // A compression the reader does not decode (or, should it learn to, data it cannot decode).
        DataSetBuilder j2k;
        j2k.Meta("1.2.840.10008.1.2.4.91").Image(40, 40, 8).Pixels8(std::vector<uint8_t>(1600, 7));
        // A 128-byte preamble and the DICM mark, as a DICOM file begins, followed by zeros that
        // describe no picture.
        const std::string noPixels = std::string(128, '\0') + "DICM" + std::string(64, '\0');
        // Good files of distinct widths between the failing ones: a JPEG's width names its source.
        const std::vector<fs::path> paths = OpenSeries({GreyFile(21, 9, 0), Bytes(huge), GreyFile(23, 9, 1), Bytes(j2k),
                                                        GreyFile(25, 9, 2), noPixels, GreyFile(27, 9, 3)},
                                                       {save.native()});
        TForm1& f = *fForm;
        // Without this, a tick of the notice could advance ColorIndex between a save and the check
        // after it.
        f.Timer2->stop();
        // Maps the index of each good file to its width. An index not in the map, here 1, 3 and 5,
        // is a file that must fail.
        const std::map<int, int> widths = {{0, 21}, {2, 23}, {4, 25}, {6, 27}};
        // The second round visits the failing files after good pictures have been shown and saved,
        // and writes the good ones over their earlier JPEGs.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 7; ++i) {
                // Reset before each item, so that a 1 found after the save can come only from this
                // item.
                f.ColorIndex = 0;
                ClickCell(i);
                QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(paths[static_cast<size_t>(i)]));
                f.SaveImageBtnClick(); // pressed in code: the button is off while nothing is shown
                QVERIFY2(f.ColorIndex == (widths.count(i) ? 1 : 0), qPrintable(QString::number(i)));
                QCOMPARE(f.SaveImageBtn->isEnabled(), widths.count(i) == 1);
                if (!widths.count(i)) {
                    QVERIFY(f.ImageView1->DisplayImage().isNull());
                    // Every failing file leaves a notice in the view, while fExceptions holds just
                    // two reports after six visits to such files.
                    QVERIFY2(!f.ImageView1->Notice().isEmpty(), qPrintable(QString::number(i)));
                }
            }
        }
        // The huge file is told in words, naming the file and the size it claims.
        QVERIFY2(fExceptions.size() == 2, qPrintable(fExceptions.join(QLatin1Char('\n'))));
        QCOMPARE(fExceptions[0],
                 QStringLiteral("\"%1\": The file declares an image of 65535 x 65535 pixels, but holds "
                                "only %2 bytes: it is damaged")
                     .arg(TForm1::DisplayPath(paths[1]))
                     .arg(Bytes(huge).size()));
        // Maps each file name to the width really stored in it. Comparing whole maps also catches
        // an extra or a missing file, and the repeated saves still give one entry a name.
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
        // Item 2 is reached by passing the deleted file once, hence one report so far. The second
        // comes three ticks later, on the way 2, 0, 1.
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
        // depth counts the handler calls in progress and deepest keeps its peak, so a box opened
        // from inside another would bring deepest to 2.
        int depth = 0;
        int deepest = 0;
        int shown = 0;
        // Takes the place of the recording handler, so fExceptions stays empty in this test;
        // cleanup puts the default back.
        CalyxaApplication::ShowException = [&](const QString&) {
            ++depth;
            ++shown;
            deepest = std::max(deepest, depth);
            QDialog box(&f);
            box.setModal(true);
            box.show();
            // qWait runs the event loop, so the play timer can fire while the box is open. A plain
            // sleep would hold the ticks back and test nothing.
            QTest::qWait(1000); // more than three ticks
            box.close();
            --depth;
        };
        QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        // A second report needs another full round through the list, which also shows that playing
        // resumes once the box is closed.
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
        // Creates every level except the last, because a save makes only the last one itself.
        fs::create_directories(saveRoot / "made/by/no");
        // The widths 40, 41 and 42 differ so that each saved JPEG can be matched to its source.
        const std::vector<fs::path> paths = OpenSeries({GreyFile(40, 30, 0), GreyFile(41, 30, 1), GreyFile(42, 30, 2)},
                                                       {save.native()});
        TForm1& f = *fForm;
        QVERIFY(f.SaveImageBtn->isVisible());
        // The folder is passed without a closing slash and is expected to be stored with one.
        QCOMPARE(SaveFolder, fs::path(save.native() + "/"));
        // The files keep the names the test gave them, renamed here to the three kinds of name.
        const char* names[] = {"scan.dcm", "noext", "1.2.840.10008.5"};
        // The part after the last dot is replaced, so "1.2.840.10008.5" loses its ".5", and a name
        // without a dot has ".jpg" added.
        const char* saved[] = {"scan.jpg", "noext.jpg", "1.2.840.10008.jpg"};
        // The thumbnail worker reads the records' names: let it finish before they change.
        QTRY_VERIFY(!f.Thumbs->ThumbThr || f.Thumbs->ThumbThr->Finished());
        for (size_t i = 0; i < 3; ++i) {
            const fs::path renamed = paths[i].parent_path() / names[i];
            fs::rename(paths[i], renamed);
            // The record has to follow the rename on disk, otherwise the click below would look
            // for the old name.
            f.Items[i]->Name = renamed;
        }
        for (int i = 0; i < 3; ++i) {
            ClickCell(i);
            // Checked before saving as well, so that a failure to show the file is not mistaken
            // for a failure to save it.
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
        // One table for luminance and one for chrominance. The count also gives the next check its
        // meaning, since quantIsQuality80 would be true for a file with no tables.
        QCOMPARE(jpeg.quantTables, 2);
        QVERIFY(jpeg.quantIsQuality80);
        QVERIFY(jpeg.huffmanIsStandard);
        QCOMPARE(jpeg.otherMarkers, 0);
        // The picture: the four colour quarters, as the view shows them.
        const auto near = [](QRgb a, QRgb b) {
            // Each channel may be off by up to 39, which leaves room for the loss of JPEG coding
            // while the four colours remain far apart.
            return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
                && std::abs(qBlue(a) - qBlue(b)) < 40;
        };
        // The quarters meet at x = 32 and y = 24. With 2 x 2 sampling the picture is coded in
        // units of 16 x 16 pixels, and the four points lie in units that no border crosses, so
        // colours do not bleed into them.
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
        // The small difference allowed covers the rounding of the conversion to luminance and
        // chrominance and back.
        QVERIFY(std::abs(qRed(p) - qGreen(p)) <= 2 && std::abs(qBlue(p) - qGreen(p)) <= 2);
        // The 4 must match the last argument of GreyFile above, so that GreyAt computes the grey
        // of the same picture.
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
        // Kept to show later that a second save of the same picture gives the same bytes.
        const std::string first = ReadAll(target);

        // The seven ticks: six colours, then the panel's colour, then idle.
        const QColor colours[] = {QColor(255, 255, 15), QColor(230, 138, 0), QColor(226, 75, 3),
                                  QColor(198, 4, 4),    QColor(143, 3, 3),   QColor(100, 2, 2)};
        // Reads the palette anew at each call, so it reports the colour after the latest tick.
        const auto text = [&] { return f.ImageSaved->palette().color(QPalette::WindowText); };
        for (int i = 0; i < 6; ++i) {
            f.Timer2Timer();
            QCOMPARE(text(), colours[i]);
            // The save left ColorIndex at 1 and each tick adds one: the first shows colours[0] and
            // gives 2, the sixth shows colours[5] and gives 7.
            QCOMPARE(f.ColorIndex, i + 2);
        }
        f.Timer2Timer();
        // The text takes the colour of the panel behind it and so disappears; the index returns
        // from 7 to 0.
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
        // The save set the index to 1 and two ticks brought it to 3, so the notice is in mid-run
        // when the next save comes.
        QCOMPARE(f.ColorIndex, 3);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next save.
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "not a picture";
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QCOMPARE(f.ColorIndex, 1);
        // The bytes match in full, so the save replaced the other content completely.
        QCOMPARE(ReadAll(target), first);

        // On the window's own timer the notice runs out in seven ticks of 200 ms.
        f.Timer2->start();
        // Seven ticks of 200 ms take 1400 ms, well within the limit.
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
        // Three files have the indexes 0 to 2, so 3 is the first one past the end.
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
        // The first file shows a picture, so the step also proves that the view is emptied and
        // does not keep it.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QCOMPARE(f.viewMain->IdxItem, 1);
        QVERIFY(f.ImageView1->IEBitmap().IsEmpty());
        QVERIFY(f.ImageView1->DisplayImage().isNull());
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY(!fs::exists(save));
        QCOMPARE(f.ColorIndex, 0);
        // A file without a picture raises no exception, and neither does the ignored save.
        QVERIFY(fExceptions.isEmpty());
    }

    void aFolderThatCannotBeMade()
    {
        ScanTree saveRoot;
        // Neither level exists. A save makes only the last one, so it has to fail here.
        const fs::path save = saveRoot / "missing/parent/";
        OpenGreySeries(2, {save.native()});
        TForm1& f = *fForm;
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QCOMPARE(fExceptions.size(), 1);
        const QString target = TForm1::DisplayPath(save / "img00.jpg");
        // Only the beginning is compared, which leaves the reason that follows it open.
        QVERIFY2(fExceptions[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)),
                 qPrintable(fExceptions[0]));
        QCOMPARE(f.ColorIndex, 0);
        // The failed save must not leave a part of the path behind.
        QVERIFY(!fs::exists(saveRoot / "missing"));
    }
};

} // namespace calyxa

// The test class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included
// after it; without that include the program does not link.
CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TImageViewerTest)

#include "TImageViewerTest.moc"
