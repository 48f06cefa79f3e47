// The tags panel: the data elements of a file as a tree (tag, keyword, VR, length, value), the
// items of sequences as branches, text decoded in the file's character set, a filter box that keeps
// the rows whose tag, keyword or value holds its text (with the rows above them), and Ctrl+C to
// copy the value of the current row. Tag, VR and Length fit their contents, Name too where there is
// room; the Value column takes the room left, and each value's whole text is in its tooltip.
#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace calyxa {

struct TDataSetNode;
class TDicomCharset;

class TTagsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TTagsPanel(QWidget* parent = nullptr);

    // Lists the data elements of the file (an empty path: nothing; a file that cannot be read: one
    // row with the reason; a file whose structure breaks: its elements up to the fault, which the
    // last row names).
    void ShowFile(const std::filesystem::path& path);
    std::filesystem::path File() const { return fFile; }

    // Keeps the rows matching text (letter case aside) and their ancestors; empty: every row.
    void SetFilter(const QString& text);
    // The full value of the current row, as Ctrl+C copies it.
    QString CurrentValue() const;
    void CopyCurrentValue() const;

    // The width the panel asks for when it opens in room shared with the picture and the
    // thumbnails: its columns at their contents and a value of 64 characters (a UID), within half
    // the room (two thirds where Tag and a value of 20 characters need it).
    int OpeningWidth(int room) const;

    QTreeWidget* Tree() const { return fTree; }
    QLineEdit* FilterBox() const { return fFilter; }

    // Column numbers.
    enum { kTagColumn, kNameColumn, kVRColumn, kLengthColumn, kValueColumn };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddSet(QTreeWidgetItem* parent, const TDataSetNode& set, bool little, const TDicomCharset& inherited);
    bool ApplyFilter(QTreeWidgetItem* item, const QString& text);
    // Sets the column widths for the tree's width (FitColumns in the .cpp).
    void FitColumns();

    QLineEdit* fFilter = nullptr;
    QTreeWidget* fTree = nullptr;
    std::filesystem::path fFile;
    int fContents[5] = {}; // the widths of the columns' contents, by column
};

} // namespace calyxa
