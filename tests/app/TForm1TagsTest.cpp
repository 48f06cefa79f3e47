// The tags panel in the main window: the button and the T key, the panel following the file shown,
// the filter box keeping the keys the picture would take.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TTagsPanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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
        QVERIFY(f.TagsPanel->isHidden());
        f.TagsBtn->click();
        QVERIFY(f.TagsPanel->isVisible());
        QCOMPARE(f.TagsBtn->text(), QStringLiteral("Hide Tags"));
        QCOMPARE(f.TagsPanel->File(), tree / "s/a.dcm");
        f.NextBtn->click();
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
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TForm1TagsTest)

#include "TForm1TagsTest.moc"
