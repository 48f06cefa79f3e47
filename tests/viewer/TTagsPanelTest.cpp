// The tags panel: the tree of a file with nested sequences, text in the file's character set, the
// filter, Ctrl+C.
#include "QtTestMain.h"
#include "TTagsPanel.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

namespace calyxa {

namespace fs = std::filesystem;

namespace {

fs::path Data(const char* rel) { return fs::path(CALYXA_TESTDATA) / rel; }

// The first row (depth first) whose column holds text; nullptr when none.
QTreeWidgetItem* FindRow(QTreeWidgetItem* under, int column, const QString& text)
{
    for (int i = 0; i < under->childCount(); ++i) {
        QTreeWidgetItem* c = under->child(i);
        if (c->text(column) == text)
            return c;
        if (QTreeWidgetItem* d = FindRow(c, column, text))
            return d;
    }
    return nullptr;
}

int VisibleRows(QTreeWidgetItem* under)
{
    int n = 0;
    for (int i = 0; i < under->childCount(); ++i)
        if (!under->child(i)->isHidden())
            n += 1 + VisibleRows(under->child(i));
    return n;
}

} // namespace

class TTagsPanelTest : public QObject {
    Q_OBJECT

private slots:
    void nestedSequencesAsBranches()
    {
        TTagsPanel panel;
        panel.ShowFile(Data("dicom/real/nested_priv_SQ.dcm"));
        QTreeWidgetItem* root = panel.Tree()->invisibleRootItem();
        QTreeWidgetItem* seq = FindRow(root, TTagsPanel::kTagColumn, QStringLiteral("(0001,0001)"));
        QVERIFY(seq);
        QCOMPARE(seq->text(TTagsPanel::kVRColumn), QStringLiteral("SQ"));
        QCOMPARE(seq->text(TTagsPanel::kLengthColumn), QStringLiteral("undefined"));
        QCOMPARE(seq->childCount(), 1);
        QTreeWidgetItem* item = seq->child(0);
        QCOMPARE(item->text(TTagsPanel::kNameColumn), QStringLiteral("Item 1"));
        QCOMPARE(item->childCount(), 2);
        QTreeWidgetItem* inner = item->child(0);
        QCOMPARE(inner->text(TTagsPanel::kVRColumn), QStringLiteral("SQ"));
        QCOMPARE(inner->child(0)->child(0)->text(TTagsPanel::kValueColumn).left(5), QStringLiteral("44 6f"));
        QCOMPARE(item->child(1)->text(TTagsPanel::kLengthColumn), QStringLiteral("9"));

        panel.ShowFile(Data("dicom/real/CT_small.dcm"));
        QTreeWidgetItem* rows = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn, QStringLiteral("Rows"));
        QVERIFY(rows);
        QCOMPARE(rows->text(TTagsPanel::kValueColumn), QStringLiteral("128"));
        QTreeWidgetItem* ts = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kTagColumn, QStringLiteral("(0002,0010)"));
        QCOMPARE(ts->text(TTagsPanel::kValueColumn), QStringLiteral("1.2.840.10008.1.2.1")); // padding trimmed
    }

    void textInTheFilesCharacterSet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin-1") << "chrFren.dcm" << QStringLiteral("Buc^Jérôme");
        QTest::newRow("Greek") << "chrGreek.dcm" << QStringLiteral("Διονυσιος");
        QTest::newRow("Cyrillic") << "chrRuss.dcm" << QStringLiteral("Люкceмбypг");
        QTest::newRow("UTF-8") << "chrX1.dcm" << QStringLiteral("Wang^XiaoDong=王^小東=");
        QTest::newRow("GB18030") << "chrX2.dcm" << QStringLiteral("Wang^XiaoDong=王^小东=");
        QTest::newRow("ISO 2022 Japanese") << "chrH32.dcm" << QStringLiteral("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう");
        QTest::newRow("ISO 2022 Korean") << "chrI2.dcm" << QStringLiteral("Hong^Gildong=洪^吉洞=홍^길동");
    }

    void textInTheFilesCharacterSet()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        TTagsPanel panel;
        panel.ShowFile(Data("charset") / file.toStdString());
        QTreeWidgetItem* row = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn, QStringLiteral("PatientName"));
        QVERIFY(row);
        QCOMPARE(row->text(TTagsPanel::kValueColumn), name);
    }

    void sequenceInItsOwnCharacterSet()
    {
        TTagsPanel panel;
        panel.ShowFile(Data("charset/chrSQEncoding.dcm"));
        QTreeWidgetItem* row = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn, QStringLiteral("PatientName"));
        QVERIFY(row);
        QVERIFY(row->parent()); // inside the sequence's item
        QCOMPARE(row->text(TTagsPanel::kValueColumn), QStringLiteral("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"));
    }

    void filterKeepsMatchesAndTheirParents()
    {
        TTagsPanel panel;
        panel.ShowFile(Data("dicom/real/nested_priv_SQ.dcm"));
        QTreeWidgetItem* root = panel.Tree()->invisibleRootItem();
        const int all = VisibleRows(root);
        panel.FilterBox()->setText(QStringLiteral("(0001,0002)"));
        // The match, its item and its sequence.
        QCOMPARE(VisibleRows(root), 3);
        panel.FilterBox()->setText(QStringLiteral("transfersyntax"));
        QCOMPARE(VisibleRows(root), 1);
        panel.FilterBox()->setText(QStringLiteral("1234567890.1998")); // a value
        QCOMPARE(VisibleRows(root), 1);
        panel.FilterBox()->clear();
        QCOMPARE(VisibleRows(root), all);
    }

    void ctrlCCopiesTheValue()
    {
        TTagsPanel panel;
        panel.show();
        panel.ShowFile(Data("charset/chrGerm.dcm"));
        QTreeWidgetItem* row = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn, QStringLiteral("PatientName"));
        panel.Tree()->setCurrentItem(row);
        panel.Tree()->setFocus();
        QApplication::clipboard()->clear();
        QTest::keyClick(panel.Tree(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Äneas^Rüdiger"));
    }
};

static test::RegisterSuite<TTagsPanelTest> registered;

} // namespace calyxa

#include "TTagsPanelTest.moc"
