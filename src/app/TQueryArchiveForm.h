// The "Query Archive" window: a search of one of the user's archives by patient name (with
// wildcards), patient ID, accession number, a study date range and modality; the studies found as
// patients, studies and, listed when a study is opened, its series; and the retrieval of the chosen
// studies or series into the cache, with progress and Cancel: the first instance to arrive is shown in
// the main window at once, and the retrieved folder opens there when the retrieval ends. Every archive call runs on a worker (TArchiveTask): the window stays live, a
// search can be stopped, and a failure is said in the window in words.
#pragma once

#include "TStudyResults.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace calyxa {

namespace archive {
class TArchiveLogin;
class TArchiveTask;
class TRetrievalArrivals;
class TRetrieveBatch;
struct TArchiveServer;
} // namespace archive

class TQueryArchiveForm : public QWidget {
    Q_OBJECT
public:
    TQueryArchiveForm(archive::TArchiveLogin& login, QWidget* parent = nullptr);
    // Cancels a retrieval and waits for the calls still running.
    ~TQueryArchiveForm() override;

    // Reads the archives from the settings again, keeping the one chosen where it is still there.
    void ReloadArchives();
    // Makes the archive with the id the one searched.
    void ChooseArchive(const std::string& id);
    bool Searching() const;
    bool Retrieving() const;
    const archive::TStudyResults& Results() const { return fResults; }
    // The row of the study with the UID (null when not shown).
    QTreeWidgetItem* StudyItem(const std::string& studyUid) const;

    QComboBox* ArchiveBox = nullptr;
    QPushButton* ArchivesBtn = nullptr;
    QLineEdit* PatientNameEdit = nullptr;
    QLineEdit* PatientIdEdit = nullptr;
    QLineEdit* AccessionEdit = nullptr;
    QLineEdit* DateFromEdit = nullptr;
    QLineEdit* DateToEdit = nullptr;
    QComboBox* ModalityBox = nullptr;
    QPushButton* SearchBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QTreeWidget* ResultsTree = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* RetrieveBtn = nullptr;
    QProgressBar* RetrieveBar = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The folder retrieved instances go to (by default the user's cache, TRetrieveCache::DefaultRoot).
    std::filesystem::path CacheRoot;
    // Shows the first file a retrieval put into the cache in the main window, while the rest arrive.
    std::function<void(const std::filesystem::path& file)> ShowFile;
    // Opens a retrieved folder in the main window with the file keep shown (empty: its first file).
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& keep)> OpenFolder;
    // The archives dialog, shown modally (replaceable for tests).
    std::function<void()> ShowArchives;

    // The tree's columns.
    enum TColumn { ColWhat, ColDescription, ColModality, ColSeries, ColInstances, ColAccession, ColCount };

public slots:
    void SearchClick();
    void StopClick();
    void RetrieveClick();
    void CancelClick();
    void ArchivesClick();

private:
    struct TSeriesListing;
    // The window's rows, each made with its controls: the archive chosen, the search fields with
    // Search and Stop, the results tree, the status line, Retrieve with its progress and Cancel.
    QLayout* MakeArchiveRow();
    QLayout* MakeSearchFields();
    QWidget* MakeResultsTree();
    QWidget* MakeStatusLabel();
    QLayout* MakeRetrieveRow();
    // The buttons, Enter in the fields, the tree's and the archive box's signals, and Esc.
    void BindControls();
    void Tick();
    void SearchDone();
    void RetrieveDone();
    void FirstArrived();
    void ListSeries(QTreeWidgetItem* study);
    void SeriesDone(const std::string& studyUid, TSeriesListing& listing);
    void FillTree();
    void FillSeries(QTreeWidgetItem* study);
    void SetStatus(const QString& text, bool bad);
    void UpdateCommands();
    void StartPolling();
    // The archive with the id with its secret (asked for where needed); false, said in the status, when
    // there is none or the user gave no secret.
    bool ChosenServer(const std::string& id, archive::TArchiveServer& server, const QString& doing);
    // What a failed call says, and what the user can do about it.
    QString Failure(const QString& doing, const archive::TArchiveTask& task);

    archive::TArchiveLogin& fLogin;
    archive::TStudyResults fResults;
    QTimer* fPoll = nullptr;

    std::string fArchiveId;        // of the call running or last run
    std::string fResultsArchiveId; // the archive the results came from
    QString fArchiveName;
    std::unique_ptr<archive::TArchiveTask> fSearch;
    std::shared_ptr<std::vector<archive::TStudyRecord>> fFound;
    unsigned fLimit = 0;
    std::map<std::string, std::unique_ptr<TSeriesListing>> fListings; // by study UID
    std::unique_ptr<archive::TArchiveTask> fRetrieve;
    std::shared_ptr<archive::TRetrieveBatch> fBatch;
    std::shared_ptr<int> fStored;
    std::shared_ptr<std::filesystem::path> fRetrievedFolder;
    std::shared_ptr<archive::TRetrievalArrivals> fArrivals;
    // Searches stopped by the user: a search cannot be interrupted, so it ends on its own here and
    // its answer is dropped.
    std::vector<std::unique_ptr<archive::TArchiveTask>> fAbandoned;
};

} // namespace calyxa
