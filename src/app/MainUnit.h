// The main window: the control column, the image view, the thumbnail grid and the status strip.
// It owns the current file list, the thumbnail records, the worker and the objects the other parts
// of the viewer share, reads the command line and decides which commands the user sees.
#pragma once

#include "TDicomScanner.h"
#include "TStudyModel.h"
#include "TThumbColors.h"
#include "TThumbData.h"
#include "TThumbGrid.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDockWidget;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QLabel;
class QPainter;
class QPushButton;
class QSlider;
class QSplitter;
class QSplitterHandle;
class QTimer;
class QVBoxLayout;

namespace calyxa {

namespace archive {
class TArchiveLogin;
class TSecretStore;
} // namespace archive

class TImageIO;
class TImageStack;
class TImageView;
class TQueryArchiveForm;
struct TShowOutcome;
class TSeriesTree;
class TStringGrid;
class TTagsPanel;
class TThumbList;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line after the program name, as the system's bytes; the first one is
    // the folder that saved JPEG files go to.
    explicit TForm1(std::vector<std::string> arguments = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- State -------------------------------------------------------------------------------------
    TPathList DicomFiles;   // the DICOM files shown, in display order
    TThumbRecords Items;    // one record per entry of DicomFiles
    int32_t ThumbSizeW = 0; // largest thumbnail width, 255
    int32_t ThumbSizeH = 0; // largest thumbnail height, 255
    // The thumbnail list: the worker ThumbThr, the builder with ThumbIO, the display cache with
    // CacheJPEG, DisplayCache, CacheBytes and CacheBudget, CurThumbSize and SavedViewIdx.
    std::unique_ptr<TThumbList> Thumbs;
    int32_t ColorIndex = 0;                 // step of the saved-notice colour cycle, 0 = idle
    std::filesystem::path Directory;        // the folder last picked with "Open Directory"
    std::filesystem::path DefaultDirectory; // the folder the picker starts at
    std::filesystem::path LastFolder;       // the folder opened last (kept in the settings);
                                            // the picker starts there without DefaultDirectory
    std::filesystem::path ShownFile;        // the file whose picture the view shows; empty when
                                            // it shows none (nothing read yet, or the read failed)
    TThumbColors ThumbColors;               // colours of the cell painter
    TStudyModel Studies;                    // patients, studies and series of the last scan
    // The grid's files as the view steps through them: each picture read ahead on a worker, shown
    // once read (the newest wish only), so that no step waits on a read.
    std::unique_ptr<TImageStack> Stack;

    // --- Controls (object names as the fields) -----------------------------------------------------
    QWidget* Panel2 = nullptr; // the control column
    QSplitterHandle* Splitter2 = nullptr;
    TImageView* ImageView1 = nullptr; // the image view
    QSplitterHandle* Splitter1 = nullptr;
    TThumbGrid* viewMain = nullptr; // the thumbnail grid
    QWidget* Panel1 = nullptr;      // the status strip
    QLabel* labThumb = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* SaveImageBtn = nullptr;
    QLabel* ImageSaved = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* PrevBtn = nullptr;
    QSlider* tbSize = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* Label1 = nullptr;
    TStringGrid* StringGrid1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* ExitButon = nullptr;
    QPushButton* TagsBtn = nullptr;            // "Show Tags": shows or hides the tags panel (so does T)
    TTagsPanel* TagsPanel = nullptr;           // beside the image view, hidden at first
    QDockWidget* SeriesDock = nullptr;         // "Series": left of the column, shown after a scan finds series
    QPushButton* SeriesBtn = nullptr;          // "Show Series" / "Hide Series", once a scan found series
    TSeriesTree* SeriesTree = nullptr;         // patients, studies and series; a series chosen is shown
    QPushButton* ArchiveBtn = nullptr;         // "Query Archive…", at the right end of the status strip
    TQueryArchiveForm* QueryArchive = nullptr; // the archive's search window, made when first asked for
    QTimer* Timer1 = nullptr;                  // continuous play, 300 ms, off
    QTimer* Timer2 = nullptr;                  // saved-notice colours, 200 ms, always on

    // --- Replaceable dialogs (tests put non-modal stand-ins here) ----------------------------------
    // The folder picker: returns the chosen folder, or an empty path when the user cancels.
    std::function<std::filesystem::path(const QString& title, const std::filesystem::path& startFolder,
                                        bool newFolderButton)>
        BrowseForFolder;
    // A message for the user.
    std::function<void(const QString& text)> ShowMessage;
    // The About box, shown modally (by default the one made at start-up).
    std::function<void()> ShowAboutBox;
    // Asks for an archive's password or token (prompt: which one, for which archive); nothing when
    // the user declines.
    std::function<std::optional<std::string>(const QString& prompt)> AskSecret;

    // --- Archives ----------------------------------------------------------------------------------
    // The archives' secrets for the session (and the desktop's secret service), and the archive
    // ready to be called with them; tests put a store of the session alone here.
    std::unique_ptr<archive::TSecretStore> ArchiveSecrets;
    std::unique_ptr<archive::TArchiveLogin> ArchiveLogin;
    // Shows the "Query Archive" window (made the first time), which opens what it retrieves here.
    TQueryArchiveForm* ShowQueryArchive();
    // Shows the archives' settings modally.
    void ShowArchives();
    // The first file of a retrieval still running, shown on its own at once (the view, its name, the
    // tags) while the Query window goes on with the rest.
    void ShowRetrievedFile(const std::filesystem::path& file);

    // --- Operations --------------------------------------------------------------------------------
    // Shows the current item in the image view: its place, name and selection at once, its picture
    // once read (ImageShown).
    void ShowImage();
    // The picture of item i (or the notice of why it cannot be shown) has reached the view: what
    // follows from it (the file shown, Save Image, the pace of play, the tags). Raises for a file
    // that cannot be opened or is too large, as every error of a command.
    void ImageShown(int i, const TShowOutcome& shown);
    // Writes the picture shown as a JPEG file into SaveFolder and starts the saved notice.
    void SaveImage();
    // The file path of item i of the grid: the Name of record i of Items (file i of DicomFiles
    // while no records exist). Raises "List index Error" out of range.
    std::filesystem::path ItemPath(int i) const;

    // Clears the file list, lets the user pick a folder (starting at startFolder when one is given),
    // scans its tree and lists the folders that hold DICOM files.
    void OpenDirectory(const std::filesystem::path& startFolder = {});
    // Scans the tree below folder on a worker while the window stays live, with progress and a
    // Cancel, and lists the folders that hold DICOM files and the series, as after a pick. False
    // when the scan was cancelled: the list, the files and the picture shown stay as they were.
    // A tree without DICOM files empties the list and the view and says so.
    bool ScanFolder(const std::filesystem::path& folder);
    // Opens a path from the command line or a drop: a folder is scanned and its first listed folder
    // shown; a file's folder is scanned and shown with that file current. A path that is neither
    // is reported, and the window stays as it was.
    void OpenPath(const std::filesystem::path& path);
    // Scans folder, as after a pick, and shows file (when the scan lists it) with its folder's files,
    // else the first listed folder; a picture already on screen stays until the one shown replaces it.
    void OpenFolderAt(const std::filesystem::path& folder, const std::filesystem::path& file);
    void FindFilesRecursive(TPathList& target, const std::filesystem::path& folder, std::string_view mask);
    void GroupDicomFiles();
    void FillFolderGrid();
    void ShowFirstImage();
    void RebuildThumbList();
    void StopThumbThread();
    void InitThumbColors();

    // Handlers of the thumbnail grid and the size slider.
    void viewMainCellPaint(QPainter& canvas, const QRect& cell, int idxA, int64_t idx, TsvItemState state);
    void viewMainMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt);
    void tbSizeChange();

    // Text of a path for the screen (the path itself stays bytes).
    static QString DisplayPath(const std::filesystem::path& path);

public slots:
    void BitBtn1Click();
    void StringGrid1Click();
    void SeriesTreeChoose();
    void SeriesBtnClick();
    void SeriesDockVisibilityChange();
    void ExitButonClick();
    void Image1Click();
    void NextBtnClick();
    void PrevBtnClick();
    void BitBtn2Click();
    void Timer1Timer();
    void SaveImageBtnClick();
    void Timer2Timer();
    void ArchiveBtnClick();

public:
    // A mouse button released over the grid at the client point (X, Y): show the item there.
    void viewMainMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    // The controls, made once by the constructor: the panes (the control column, the image view
    // and the grid in a splitter), the status strip below them, the column's controls, the tags
    // panel, the timers, and then what ties them to the handlers (signals, event filters, keys).
    void CreateControls();
    void CreatePanes(QVBoxLayout* rows);
    void CreateStatusStrip(QVBoxLayout* rows);
    void CreateColumn();
    void CreateTimers();
    void BindControls();
    void PlaceBottomAnchored();
    void BindViewerKeys();
    void FirstItemKey();
    // Steps delta files on (back when negative), going round at the ends: a held arrow's repeats.
    void RepeatStep(int delta);
    void LastItemKey();
    void ShowFolderRow(size_t row, int item);
    // Shows files (in this order) as the grid and the view's list, item current.
    void ShowFiles(TPathList files, int item);
    // Nothing shown: no files, thumbnails, picture or stepping commands.
    void ClearShownFiles();
    void CreateSeriesDock();
    // The series list shown or hidden as the user chose last (by default shown in a window wide
    // enough for it beside the picture), with the button's caption to match.
    void ShowSeriesList(bool show);
    void ShowBrowseCommands();
    void TakeSaveFolder();
    void Tell(const QString& text);
    void LoadSettings();
    void SaveSettings() const;
    // A drop opens the folder or file; it is taken as a copy, never a move.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    bool fSaveFolderTaken = false;
    QStringList fPendingMessages; // told before the window first showed
    // The picture's own keys, wherever the focus is in the window: 1 .. 6 presets, 0 the reader's
    // picture, I inverts, O the overlay, Page Down / Page Up the frames.
    void BindImageKeys();
    void ImageKeyPress(int key);
    // The plain wheel over the picture: delta steps on (1) or back (-1).
    void WheelStep(int delta);
    // The tags panel and its button; the panel lists the file shown while it is open.
    void CreateTagsPanel();
    void TagsBtnClick();

    std::vector<std::string> fArguments;
    bool fShown = false;
    QSplitter* fSplitter = nullptr;
};

// --- Module-level state; the window creates and releases it ------------------------------------------
extern TForm1* Form1;                    // the main window, once created
extern std::filesystem::path SaveFolder; // folder for saved JPEG files, ending in "/"; empty without one
extern TDicomScanner FolderScan;         // the last folder scan: FoundFiles, FoundDicomFiles, FolderList
extern const QString PlayCaptions[2];    // captions of the play button: stopped, playing

} // namespace calyxa
