// The tags panel: the tree of a file with nested sequences, text in the file's character set, the
// filter, Ctrl+C, the columns' widths and the values' tooltips.
#include "DataSetBuilder.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TTagsPanel.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <string>

namespace calyxa {

namespace fs = std::filesystem;

namespace {

// The tests drive the panel through its own widgets: a test makes a TTagsPanel, hands it a file
// with ShowFile, finds a row by the text of one column and then reads its cells, tooltip or
// visibility. The two recursive helpers start at the tree's invisible root, so they see top-level
// rows and nested ones alike. Rows are looked up again after a new file is shown, and no row
// pointer is carried over. Input comes from the CALYXA_TESTDATA folder, except for one data set
// that is built in memory to get a value of a known length.
fs::path Data(const char* rel) { return fs::path(CALYXA_TESTDATA) / rel; }

// The first row (depth first) whose column holds text; nullptr when none.
QTreeWidgetItem* FindRow(QTreeWidgetItem* under, int column, const QString& text)
{
    for (int i = 0; i < under->childCount(); ++i) {
        QTreeWidgetItem* c = under->child(i);
        // The match is exact and case-sensitive. A row is tested before its children, and its
        // whole subtree before its next sibling, so a nested match in an earlier branch wins over
        // a top-level one further down.
        if (c->text(column) == text)
            return c;
        if (QTreeWidgetItem* d = FindRow(c, column, text))
            return d;
    }
    return nullptr;
}

int VisibleRows(QTreeWidgetItem* under)
{
    // Hiding a row takes its subtree out of the count, even where the children carry no hidden
    // flag of their own. Collapsed branches still count. A visible sequence, item and element in a
    // chain give 1 + (1 + (1 + 0)) = 3.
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
        // QVERIFY leaves the test function on failure, so the lines below can use the pointer
        // without a null check.
        QVERIFY(seq);
        QCOMPARE(seq->text(TTagsPanel::kVRColumn), QStringLiteral("SQ"));
        // DICOM lets a sequence omit its byte count and end with a delimiter, so the column holds
        // a word here instead of a number.
        QCOMPARE(seq->text(TTagsPanel::kLengthColumn), QStringLiteral("undefined"));
        QCOMPARE(seq->childCount(), 1);
        QTreeWidgetItem* item = seq->child(0);
        // The label counts from 1 while the child index counts from 0.
        QCOMPARE(item->text(TTagsPanel::kNameColumn), QStringLiteral("Item 1"));
        QCOMPARE(item->childCount(), 2);
        QTreeWidgetItem* inner = item->child(0);
        QCOMPARE(inner->text(TTagsPanel::kVRColumn), QStringLiteral("SQ"));
        // The path goes from the inner sequence to its first item to that item's first element.
        // Five characters are two bytes in hex with the space between them.
        QCOMPARE(inner->child(0)->child(0)->text(TTagsPanel::kValueColumn).left(5), QStringLiteral("44 6f"));
        QCOMPARE(item->child(1)->text(TTagsPanel::kLengthColumn), QStringLiteral("9"));

        // The same panel is used again, so this also checks that a second ShowFile replaces the
        // first file's tree.
        panel.ShowFile(Data("dicom/real/CT_small.dcm"));
        QTreeWidgetItem* rows = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn,
                                        QStringLiteral("Rows"));
        QVERIFY(rows);
        QCOMPARE(rows->text(TTagsPanel::kValueColumn), QStringLiteral("128"));
        QTreeWidgetItem* ts = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kTagColumn,
                                      QStringLiteral("(0002,0010)"));
        // The UID has 19 characters, and DICOM pads it to an even 20 in the file.
        QCOMPARE(ts->text(TTagsPanel::kValueColumn), QStringLiteral("1.2.840.10008.1.2.1")); // padding trimmed
    }

    // Qt Test calls the slot with the _data suffix first and then runs the test of the same name
    // once for each row added here.
    void textInTheFilesCharacterSet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin-1") << "chrFren.dcm" << QStringLiteral("Buc^Jérôme");
        QTest::newRow("Greek") << "chrGreek.dcm" << QStringLiteral("Διονυσιος");
        QTest::newRow("Cyrillic") << "chrRuss.dcm" << QStringLiteral("Люкceмбypг");
        // The equals signs part the groups of a person name. The last group is empty here, and its
        // sign must survive the trimming of padding.
        QTest::newRow("UTF-8") << "chrX1.dcm" << QStringLiteral("Wang^XiaoDong=王^小東=");
        QTest::newRow("GB18030") << "chrX2.dcm" << QStringLiteral("Wang^XiaoDong=王^小东=");
        QTest::newRow("ISO 2022 Japanese") << "chrH32.dcm" << QStringLiteral("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう");
        QTest::newRow("ISO 2022 Korean") << "chrI2.dcm" << QStringLiteral("Hong^Gildong=洪^吉洞=홍^길동");
    }

    void textInTheFilesCharacterSet()
    {
        // QFETCH finds the column by name and type, so both must agree with addColumn in the data
        // slot.
        QFETCH(QString, file);
        QFETCH(QString, name);
        TTagsPanel panel;
        panel.ShowFile(Data("charset") / file.toStdString());
        QTreeWidgetItem* row = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn,
                                       QStringLiteral("PatientName"));
        QVERIFY(row);
        QCOMPARE(row->text(TTagsPanel::kValueColumn), name);
    }

    void sequenceInItsOwnCharacterSet()
    {
        TTagsPanel panel;
        panel.ShowFile(Data("charset/chrSQEncoding.dcm"));
        QTreeWidgetItem* row = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn,
                                       QStringLiteral("PatientName"));
        QVERIFY(row);
        // Qt returns null from parent() for a top-level row, not the invisible root, so this fails
        // if the name was found outside a sequence.
        QVERIFY(row->parent()); // inside the sequence's item
        QCOMPARE(row->text(TTagsPanel::kValueColumn), QStringLiteral("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"));
    }

    void filterKeepsMatchesAndTheirParents()
    {
        TTagsPanel panel;
        panel.ShowFile(Data("dicom/real/nested_priv_SQ.dcm"));
        QTreeWidgetItem* root = panel.Tree()->invisibleRootItem();
        // The unfiltered count is taken first, as the state that clearing the filter must bring
        // back.
        const int all = VisibleRows(root);
        // The rows are counted right after setText, with no wait, so the filter has to be applied
        // before that call returns.
        panel.FilterBox()->setText(QStringLiteral("(0001,0002)"));
        // The match, its item and its sequence.
        QCOMPARE(VisibleRows(root), 3);
        // Lower case must find a mixed-case name. The count of 1 also shows that the previous
        // filter's rows are hidden again.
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
        QTreeWidgetItem* row = FindRow(panel.Tree()->invisibleRootItem(), TTagsPanel::kNameColumn,
                                       QStringLiteral("PatientName"));
        panel.Tree()->setCurrentItem(row);
        panel.Tree()->setFocus();
        // Emptied first, so text left over from before cannot make the comparison pass.
        QApplication::clipboard()->clear();
        QTest::keyClick(panel.Tree(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Äneas^Rüdiger"));
    }

    // Tag, VR and Length fit their contents, and so does Name where the room allows; the Value
    // column takes the room left, at least 40 % of it, at every width (narrow ones give up Name's
    // tail, then VR and Length).
    void theValueColumnTakesTheRoomLeft()
    {
        TTagsPanel panel;
        panel.resize(1400, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.ShowFile(Data("dicom/real/CT_small.dcm"));
        QTreeWidget* t = panel.Tree();
        QHeaderView* h = t->header();
        // On a wide panel each column holds its longest text whole.
        const QFontMetrics fm = t->fontMetrics();
        QVERIFY(t->columnWidth(TTagsPanel::kTagColumn) > fm.horizontalAdvance(QStringLiteral("(0002,0000)")));
        QVERIFY(t->columnWidth(TTagsPanel::kNameColumn)
                > fm.horizontalAdvance(QStringLiteral("MediaStorageSOPInstanceUID")));
        QVERIFY(t->columnWidth(TTagsPanel::kLengthColumn) > fm.horizontalAdvance(QStringLiteral("Length")));
        // These are the widths on the wide panel, taken before any resize. The loop below compares
        // against them.
        int widths[5] = {};
        for (int c = 0; c < 4; ++c)
            widths[c] = t->columnWidth(c);
        const auto contents = [&widths](int c) { return widths[c]; };
        for (const int width : {1400, 600, 420, 260}) {
            panel.resize(width, 500);
            // A resize may take effect only after events are handled, so this waits until the
            // panel has the width before measuring.
            QTRY_COMPARE(panel.width(), width);
            const int room = t->viewport()->width();
            const int at = h->sectionViewportPosition(TTagsPanel::kValueColumn);
            const int value = h->sectionSize(TTagsPanel::kValueColumn);
            // The Value column must end exactly at the viewport's right edge: no gap, nothing to
            // scroll to, and a start that is not pushed off to the left.
            QVERIFY2(at >= 0 && at + value == room,
                     qPrintable(QStringLiteral("%1: %2 + %3 in %4").arg(width).arg(at).arg(value).arg(room)));
            QVERIFY2(value >= room * 2 / 5,
                     qPrintable(QStringLiteral("%1: value %2 of %3").arg(width).arg(value).arg(room)));
            QCOMPARE(t->columnWidth(TTagsPanel::kTagColumn), contents(TTagsPanel::kTagColumn));
            // Name and VR are held to their full size at the widest setting only, while Tag must
            // keep its width at all four.
            if (width == 1400) {
                QCOMPARE(t->columnWidth(TTagsPanel::kNameColumn), contents(TTagsPanel::kNameColumn));
                QVERIFY(!t->isColumnHidden(TTagsPanel::kVRColumn));
            }
        }
    }

    // Each value's whole text is in its tooltip, the cut ones too, as plain text (markup shows as
    // written).
    void eachValueWholeInItsTooltip()
    {
        test::ScanTree tree;
        std::string comments;
        // The size is tested before each append, so the text ends with the first word that reaches
        // 900: word126, at 906 characters.
        for (int i = 0; comments.size() < 900; ++i)
            comments += "word" + std::to_string(i) + " ";
        test::DataSetBuilder b;
        b.Meta("1.2.840.10008.1.2.1")
            .Text(0x0008, 0x0070, "LO", "GE MEDICAL SYSTEMS")
            .Text(0x0008, 0x1030, "LO", "<b>bold</b>")
            .Text(0x0020, 0x4000, "LT", comments);
        const fs::path file = tree.Write("long.dcm", std::string(b.Bytes().begin(), b.Bytes().end()));
        TTagsPanel panel;
        panel.resize(400, 300);
        panel.show();
        panel.ShowFile(file);
        QTreeWidgetItem* root = panel.Tree()->invisibleRootItem();
        // A missing row yields a marker text, so the comparison fails with a readable message
        // instead of a null access.
        const auto tip = [root](const char* name) {
            QTreeWidgetItem* row = FindRow(root, TTagsPanel::kNameColumn, QString::fromLatin1(name));
            return row ? row->toolTip(TTagsPanel::kValueColumn) : QStringLiteral("(no row)");
        };
        QCOMPARE(tip("Manufacturer"), QStringLiteral("GE MEDICAL SYSTEMS"));
        QTreeWidgetItem* long_ = FindRow(root, TTagsPanel::kNameColumn, QStringLiteral("ImageComments"));
        QVERIFY(long_);
        QVERIFY(long_->text(TTagsPanel::kValueColumn).size() < 300); // the cell is cut
        QString whole = QString::fromStdString(comments);
        // The expected text loses its trailing space as the panel's does: 906 characters become
        // 905.
        while (whole.endsWith(QLatin1Char(' ')))
            whole.chop(1); // the padding
        QCOMPARE(tip("ImageComments"), whole);
        QTextDocument markup;
        // Qt may take a tooltip with tags for rich text and swallow them. Rendering the tooltip as
        // HTML must therefore give the tags back as visible characters.
        markup.setHtml(tip("StudyDescription"));
        QCOMPARE(markup.toPlainText(), QStringLiteral("<b>bold</b>"));
    }
};

// Constructed before main runs, which is how the shared test main comes to know this class.
static test::RegisterSuite<TTagsPanelTest> registered;

} // namespace calyxa

#include "TTagsPanelTest.moc"
