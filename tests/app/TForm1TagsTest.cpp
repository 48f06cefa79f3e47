// The tags panel in the main window: the button and the T key, the panel following the file shown,
// the filter box keeping the keys the picture would take, the Value column in sight on small screens.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TTagsPanel.h"
#include "WaitShown.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

namespace calyxa {

namespace fs = std::filesystem;
using test::ScanTree;

namespace {

fs::path Data(const char* rel) { return fs::path(CALYXA_TESTDATA) / rel; }

} // namespace

class TForm1TagsTest : public QObject {
    Q_OBJECT

private slots:
    void theWindowsButtonAndKey()
    {
        ScanTree tree;
        std::ifstream a(Data("dicom/real/CT_small.dcm"), std::ios::binary);
        std::ifstream b(Data("charset/chrFren.dcm"), std::ios::binary);
        tree.Write("s/a.dcm", std::string(std::istreambuf_iterator<char>(a), {}));
        tree.Write("s/b.dcm", std::string(std::istreambuf_iterator<char>(b), {}));
        TForm1 f;
        f.BrowseForFolder = [&](const QString&, const fs::path&, bool) { return tree.Root(); };
        f.ShowMessage = [](const QString&) {};
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.BitBtn1->click();
        f.StringGrid1->setCurrentCell(0, 0);
        f.StringGrid1Click();
        QVERIFY(test::WaitShown(f));
        QVERIFY(f.TagsPanel->isHidden());
        f.TagsBtn->click();
        QVERIFY(f.TagsPanel->isVisible());
        QCOMPARE(f.TagsBtn->text(), QStringLiteral("Hide Tags"));
        QCOMPARE(f.TagsPanel->File(), tree / "s/a.dcm");
        f.NextBtn->click();
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.TagsPanel->File(), tree / "s/b.dcm"); // follows the file shown
        // Typed into the filter box, digits and letters are text, not the picture's keys.
        f.TagsPanel->FilterBox()->setFocus();
        QTest::keyClicks(f.TagsPanel->FilterBox(), QStringLiteral("t3"));
        QCOMPARE(f.TagsPanel->FilterBox()->text(), QStringLiteral("t3"));
        QVERIFY(f.TagsPanel->isVisible());
        QVERIFY(!f.ImageView1->Windowed());
        f.ImageView1->setFocus();
        QTest::keyClick(&f, Qt::Key_T);
        QVERIFY(f.TagsPanel->isHidden());
        QCOMPARE(f.TagsBtn->text(), QStringLiteral("Show Tags"));
    }

    // Opened on a 1024 x 600 screen, at scale 2 on a 1920 x 1080 one (960 x 540) and at scale 2 on
    // a 1024 x 600 one (512 x 300), the panel shows the Value column with room for its text.
    void theValueIsInSightOnSmallScreens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 600") << QSize(1024, 600);
        QTest::newRow("1920 x 1080 at scale 2") << QSize(960, 540);
        QTest::newRow("1024 x 600 at scale 2") << QSize(512, 300);
    }

    void theValueIsInSightOnSmallScreens()
    {
        QFETCH(QSize, size);
        ScanTree tree;
        std::ifstream a(Data("dicom/real/CT_small.dcm"), std::ios::binary);
        tree.Write("s/a.dcm", std::string(std::istreambuf_iterator<char>(a), {}));
        TForm1 f({}, nullptr);
        f.ShowMessage = [](const QString&) {};
        f.setWindowState(Qt::WindowNoState);
        f.resize(size);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTRY_COMPARE(f.width(), size.width()); // (the window is never lower than its column)
        f.OpenPath(tree / "s/a.dcm");
        QVERIFY(test::WaitShown(f));
        f.TagsBtn->click();
        QTreeWidget* t = f.TagsPanel->Tree();
        QTRY_VERIFY(t->viewport()->width() > 0);
        const int room = t->viewport()->width();
        const int at = t->header()->sectionViewportPosition(TTagsPanel::kValueColumn);
        const int value = t->header()->sectionSize(TTagsPanel::kValueColumn);
        const QString why = QStringLiteral("value at %1, %2 wide, in %3").arg(at).arg(value).arg(room);
        QVERIFY2(at >= 0 && at + value <= room, qPrintable(why));
        QVERIFY2(value >= t->fontMetrics().horizontalAdvance(QStringLiteral("GE MEDICAL")), qPrintable(why));
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TForm1TagsTest)

#include "TForm1TagsTest.moc"
