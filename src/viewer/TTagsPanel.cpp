#include "TTagsPanel.h"

#include "TDataSetTree.h"
#include "TTagValues.h"
#include "TagNames.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace calyxa {

namespace {

// The full value of a row, kept apart from the shown (cut) text.
constexpr int kFullValueRole = Qt::UserRole + 1;

QString TagText(uint16_t group, uint16_t element)
{
    return QStringLiteral("(%1,%2)").arg(group, 4, 16, QLatin1Char('0')).arg(element, 4, 16, QLatin1Char('0')).toUpper();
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
    fTree->setHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Name"), QStringLiteral("VR"), QStringLiteral("Length"),
                            QStringLiteral("Value")});
    fTree->setUniformRowHeights(true);
    fTree->setAlternatingRowColors(true);
    fTree->header()->setStretchLastSection(true);
    rows->addWidget(fTree, 1);
    connect(fFilter, &QLineEdit::textChanged, this, &TTagsPanel::SetFilter);
    // Ctrl+C copies the whole value of the current row (the tree itself would copy the cell's
    // text of its current column).
    fTree->installEventFilter(this);
}

bool TTagsPanel::eventFilter(QObject* watched, QEvent* event)
{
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
        row->setData(kValueColumn, kFullValueRole, QString::fromStdString(TTagValues::Display(e, little, charset, 1 << 16)));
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
        return;
    }
    auto* root = fTree->invisibleRootItem();
    AddSet(root, tree.Meta, true, TDicomCharset());
    AddSet(root, tree.DataSet, tree.LittleEndian, TDicomCharset());
    if (!tree.Error.empty()) {
        auto* row = new QTreeWidgetItem(root);
        row->setText(kNameColumn, QStringLiteral("(read stopped)"));
        row->setText(kValueColumn, QString::fromStdString(tree.Error));
    }
    fTree->expandAll();
    fTree->resizeColumnToContents(kTagColumn);
    fTree->resizeColumnToContents(kNameColumn);
    fTree->resizeColumnToContents(kVRColumn);
    fTree->resizeColumnToContents(kLengthColumn);
    SetFilter(fFilter->text());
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
