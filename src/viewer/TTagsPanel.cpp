#include "TTagsPanel.h"

#include "DataDictionary.h"
#include "TDataSetTree.h"
#include "TTagValues.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace calyxa {

namespace {

// The full value of a row, kept apart from the shown (cut) text.
constexpr int kFullValueRole = Qt::UserRole + 1;

// Tooltips hold values up to this many characters whole; a longer one (a binary dump, mostly) is
// cut there with its length, as a tooltip taller than the screen could not be read.
constexpr int kTipChars = 2000;
// The least share of the tree's width the Value column keeps while the Name column gives way.
constexpr double kValueShare = 0.4;

QString TagText(uint16_t group, uint16_t element)
{
    return QStringLiteral("(%1,%2)")
        .arg(group, 4, 16, QLatin1Char('0'))
        .arg(element, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// The tooltip of a value: its text as it is, plain (a tooltip wider than the screen wraps); text
// that a tooltip would take for markup is escaped.
QString ValueTip(const QString& full)
{
    QString tip = full.size() <= kTipChars
        ? full
        : full.left(kTipChars) + QStringLiteral("\u2026\n(%1 characters; Ctrl+C copies them all)").arg(full.size());
    return Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal) : tip;
}

} // namespace

TTagsPanel::TTagsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TagsPanel"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    fFilter = new QLineEdit(this);
    fFilter->setObjectName(QStringLiteral("TagsFilter"));
    fFilter->setPlaceholderText(QStringLiteral("Filter: tag, name or value"));
    fFilter->setClearButtonEnabled(true);
    rows->addWidget(fFilter);
    fTree = new QTreeWidget(this);
    fTree->setObjectName(QStringLiteral("TagsTree"));
    fTree->setColumnCount(5);
    fTree->setHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Name"), QStringLiteral("VR"),
                            QStringLiteral("Length"), QStringLiteral("Value")});
    fTree->setUniformRowHeights(true);
    fTree->setAlternatingRowColors(true);
    // Items of sequences step in by two characters, so that nesting widens the Tag column little.
    fTree->setIndentation(2 * fTree->fontMetrics().averageCharWidth() + 2);
    fTree->header()->setStretchLastSection(true); // Value: the room left
    fTree->header()->setSectionResizeMode(QHeaderView::Interactive);
    fTree->viewport()->installEventFilter(this);
    rows->addWidget(fTree, 1);
    connect(fFilter, &QLineEdit::textChanged, this, &TTagsPanel::SetFilter);
    // Ctrl+C copies the whole value of the current row (the tree itself would copy the cell's
    // text of its current column).
    fTree->installEventFilter(this);
}

bool TTagsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fTree->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    if (watched == fTree && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopyCurrentValue();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TTagsPanel::AddSet(QTreeWidgetItem* parent, const TDataSetNode& set, bool little, const TDicomCharset& inherited)
{
    const TDicomCharset charset = TTagValues::CharsetOf(set, inherited);
    for (const TDataElementNode& e : set.Elements) {
        auto* row = new QTreeWidgetItem(parent);
        row->setText(kTagColumn, TagText(e.Group, e.Element));
        row->setText(kNameColumn, QString::fromLatin1(TagName(e.Group, e.Element)));
        row->setText(kVRColumn, QString::fromLatin1(e.VR, 2));
        row->setText(kLengthColumn, e.Length == 0xFFFFFFFFu ? QStringLiteral("undefined") : QString::number(e.Length));
        row->setTextAlignment(kLengthColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(kValueColumn, QString::fromStdString(TTagValues::Display(e, little, charset, 200)));
        const QString full = QString::fromStdString(TTagValues::Display(e, little, charset, 1 << 16));
        row->setData(kValueColumn, kFullValueRole, full);
        row->setToolTip(kValueColumn, ValueTip(full));
        for (size_t i = 0; i < e.Items.size(); ++i) {
            auto* item = new QTreeWidgetItem(row);
            item->setText(kTagColumn, QStringLiteral("(FFFE,E000)"));
            item->setText(kNameColumn, QStringLiteral("Item %1").arg(i + 1));
            AddSet(item, e.Items[i], little, charset);
        }
    }
}

void TTagsPanel::ShowFile(const std::filesystem::path& path)
{
    fFile = path;
    fTree->clear();
    if (path.empty())
        return; // nothing shown
    TDataSetTree tree;
    try {
        tree = TDataSetTree::ReadFile(path);
    } catch (const std::exception& e) {
        auto* row = new QTreeWidgetItem(fTree);
        row->setText(kValueColumn, QString::fromLocal8Bit(e.what()));
        row->setToolTip(kValueColumn, ValueTip(row->text(kValueColumn)));
        return;
    }
    auto* root = fTree->invisibleRootItem();
    AddSet(root, tree.Meta, true, TDicomCharset());
    AddSet(root, tree.DataSet, tree.LittleEndian, TDicomCharset());
    if (!tree.Error.empty()) {
        auto* row = new QTreeWidgetItem(root);
        row->setText(kNameColumn, QStringLiteral("(read stopped)"));
        row->setText(kValueColumn, QString::fromStdString(tree.Error));
        row->setToolTip(kValueColumn, ValueTip(row->text(kValueColumn)));
    }
    fTree->expandAll();
    for (const int c : {kTagColumn, kNameColumn, kVRColumn, kLengthColumn}) {
        fTree->setColumnHidden(c, false);
        fTree->resizeColumnToContents(c);
        fContents[c] = fTree->columnWidth(c);
    }
    FitColumns();
    SetFilter(fFilter->text());
}

void TTagsPanel::FitColumns()
{
    // Tag, VR and Length take their contents' widths, and so does Name while the Value column, the
    // last, keeps at least kValueShare of the tree; it stretches over the rest. On a narrower tree
    // Name gives way (its text elided) down to the width of "Manufacturer"; narrower still, VR and
    // Length are hidden and Name gives way further, so that the value stays in sight.
    const int room = fTree->viewport()->width();
    const int valueLeast = static_cast<int>(room * kValueShare);
    const int tag = fContents[kTagColumn];
    const int name = fContents[kNameColumn];
    const int nameLeast = std::min(name, fTree->fontMetrics().horizontalAdvance(QStringLiteral("Manufacturer")) + 12);
    const bool narrow = tag + fContents[kVRColumn] + fContents[kLengthColumn] + nameLeast + valueLeast > room;
    fTree->setColumnHidden(kVRColumn, narrow);
    fTree->setColumnHidden(kLengthColumn, narrow);
    const int fixed = tag + (narrow ? 0 : fContents[kVRColumn] + fContents[kLengthColumn]);
    const int nameWidth = std::clamp(room - fixed - valueLeast, narrow ? 0 : nameLeast, std::max(nameLeast, name));
    fTree->setColumnHidden(kNameColumn, nameWidth < nameLeast / 2);
    fTree->setColumnWidth(kTagColumn, tag);
    fTree->setColumnWidth(kNameColumn, nameWidth);
}

int TTagsPanel::OpeningWidth(int room) const
{
    // The columns at their contents with a value of 64 characters (a UID); at least Tag and a value
    // of 20 characters; at most half the room, or two thirds where that least width needs it.
    const int chars = fTree->fontMetrics().averageCharWidth();
    const int chrome = 2 * fTree->frameWidth() + fTree->verticalScrollBar()->sizeHint().width();
    int wanted = chrome + chars * 64;
    for (const int c : {kTagColumn, kNameColumn, kVRColumn, kLengthColumn})
        wanted += fContents[c];
    const int least = chrome + fContents[kTagColumn] + chars * 20;
    return std::min({wanted, std::max(least, room / 2), room * 2 / 3});
}

bool TTagsPanel::ApplyFilter(QTreeWidgetItem* item, const QString& text)
{
    bool any = false;
    for (int i = 0; i < item->childCount(); ++i)
        any = ApplyFilter(item->child(i), text) || any;
    const bool self = text.isEmpty() || item->text(kTagColumn).contains(text, Qt::CaseInsensitive)
        || item->text(kNameColumn).contains(text, Qt::CaseInsensitive)
        || item->data(kValueColumn, kFullValueRole).toString().contains(text, Qt::CaseInsensitive);
    const bool shown = self || any;
    if (item != fTree->invisibleRootItem())
        item->setHidden(!shown);
    return shown;
}

void TTagsPanel::SetFilter(const QString& text)
{
    if (fFilter->text() != text)
        fFilter->setText(text); // comes back here through textChanged
    ApplyFilter(fTree->invisibleRootItem(), text.trimmed());
}

QString TTagsPanel::CurrentValue() const
{
    const QTreeWidgetItem* row = fTree->currentItem();
    return row ? row->data(kValueColumn, kFullValueRole).toString() : QString();
}

void TTagsPanel::CopyCurrentValue() const
{
    if (fTree->currentItem())
        QApplication::clipboard()->setText(CurrentValue());
}

} // namespace calyxa
