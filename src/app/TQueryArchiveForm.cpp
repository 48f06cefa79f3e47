/*
 * Runs the window that searches an archive for studies, lists a study's series when its row is
 * opened, and retrieves the chosen rows into the cache. Each of these requests is a TArchiveTask
 * whose worker writes into shared storage; one timer calls Tick on the window's thread, which sees
 * what is done and hands it to SearchDone, SeriesDone or RetrieveDone. Only those touch the
 * results and the tree, so workers never reach a widget. fSearch, fListings and fRetrieve double
 * as the state of the window: a handler changes them first and calls UpdateCommands afterwards.
 */
#include "TQueryArchiveForm.h"

#include "CalyxaApplication.h"
#include "TArchiveClient.h"
#include "TArchiveList.h"
#include "TArchiveLogin.h"
#include "TArchiveTask.h"
#include "TRetrievalArrivals.h"
#include "TRetrieveBatch.h"
#include "TRetrieveCache.h"
#include "TStudyModel.h"
#include "TStudyQueryForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace calyxa {

namespace fs = std::filesystem;
using archive::TArchiveError;
using archive::TArchiveServer;
using archive::TArchiveTask;

// One study's series request under way and the list it fills. The worker's lambda holds its own
// share of Found, so a new search can destroy this struct and keep only the Task, and the worker
// still has somewhere to write.
struct TQueryArchiveForm::TSeriesListing {
    std::unique_ptr<TArchiveTask> Task;
    std::shared_ptr<std::vector<archive::TSeriesRecord>> Found =
        std::make_shared<std::vector<archive::TSeriesRecord>>();
};

namespace {

constexpr int kKindRole = Qt::UserRole + 1; // what a row is: kPatientRow, kStudyRow, kSeriesRow
constexpr int kUidRole = Qt::UserRole + 2;  // a study's or a series' UID
// The UID of the study a row belongs to. On a study row it equals kUidRole; on a series row it
// names the parent, which RetrieveClick needs to ask for the series.
constexpr int kStudyUidRole = Qt::UserRole + 3;
// A role that was never set reads as 0, so rows that are only messages, such as "(no series)",
// match none of these kinds.
constexpr int kPatientRow = 1;
constexpr int kStudyRow = 2;
constexpr int kSeriesRow = 3;
constexpr int kPollMs = 40;

// Reads the bytes as UTF-8, which is also what toStdString writes, so a UID stored in a row and
// read back is the same key for fResults and fListings.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A person name as DICOM writes it ("Doe^Jane") as a reader does ("Doe, Jane").
QString NameText(const std::string& name)
{
    if (name.empty())
        return QStringLiteral("(no name)");
    QString n = Q(name);
    // Only the first caret parts family name from given name; the rest become spaces, and trimming
    // drops those left by empty parts. "Doe^Jane^Mary^^" gives "Doe, Jane Mary".
    const qsizetype caret = n.indexOf(QLatin1Char('^'));
    if (caret < 0)
        return n;
    n.replace(caret, 1, QStringLiteral(", "));
    return n.replace(QLatin1Char('^'), QLatin1Char(' ')).trimmed();
}

// A negative number stands for a count that is not known and leaves the cell blank, while 0 is
// shown as 0.
QString Count(int n) { return n < 0 ? QString() : QLocale().toString(n); }

QLineEdit* Edit(QWidget* parent, const char* name, const QString& placeholder, const QString& tip = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    e->setToolTip(tip);
    e->setClearButtonEnabled(true);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TQueryArchiveForm::TQueryArchiveForm(archive::TArchiveLogin& login, QWidget* parent)
    : QWidget(parent, Qt::Window), CacheRoot(archive::TRetrieveCache::DefaultRoot()), fLogin(login)
{
    setObjectName(QStringLiteral("QueryArchiveForm"));
    setWindowTitle(QStringLiteral("Query Archive"));
    // The rows, top to bottom (made in the order Tab visits them): the archive, the search fields,
    // the results, the status line, the retrieval.
    auto* rows = new QVBoxLayout(this);
    rows->addLayout(MakeArchiveRow());
    rows->addLayout(MakeSearchFields());
    rows->addWidget(MakeResultsTree(), 1);
    rows->addWidget(MakeStatusLabel());
    rows->addLayout(MakeRetrieveRow());
    resize(900, 600);

    fPoll = new QTimer(this);
    // The timer is only set up here. StartPolling starts it with the first request and Tick stops
    // it when nothing is left to wait for.
    fPoll->setInterval(kPollMs);
    connect(fPoll, &QTimer::timeout, this, [this] { CalyxaApplication::Dispatch([this] { Tick(); }); });
    BindControls();

    // Needs the rows above to exist: it fills ArchiveBox, may write to StatusLabel, and ends in
    // UpdateCommands, which reads the tree and sets the buttons and the bar.
    ReloadArchives();
    UpdateCommands();
    PatientNameEdit->setFocus(); // where a search starts
}

QLayout* TQueryArchiveForm::MakeArchiveRow()
{
    auto* archiveRow = new QHBoxLayout;
    auto* archiveLabel = new QLabel(QStringLiteral("&Archive:"), this);
    ArchiveBox = new QComboBox(this);
    ArchiveBox->setObjectName(QStringLiteral("ArchiveBox"));
    ArchiveBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ArchiveBox->setMinimumContentsLength(30);
    archiveLabel->setBuddy(ArchiveBox);
    ArchivesBtn = Button(this, "ArchivesBtn", QStringLiteral("Archi&ves…"));
    ArchivesBtn->setToolTip(QStringLiteral("Add, change, remove or test the archives searched here"));
    archiveRow->addWidget(archiveLabel);
    archiveRow->addWidget(ArchiveBox, 1);
    archiveRow->addWidget(ArchivesBtn);
    return archiveRow;
}

QLayout* TQueryArchiveForm::MakeSearchFields()
{
    // The fields in two columns: who (name, ID, accession), and when and what (dates, modality).
    auto* fields = new QGridLayout;
    PatientNameEdit = Edit(this, "PatientNameEdit", QStringLiteral("e.g. Doe* or D?e^Jane"),
                           QStringLiteral("* stands for any characters, ? for one"));
    PatientIdEdit = Edit(this, "PatientIdEdit", QString());
    AccessionEdit = Edit(this, "AccessionEdit", QString());
    DateFromEdit = Edit(this, "DateFromEdit", QStringLiteral("YYYY-MM-DD"), QStringLiteral("Empty: no earliest date"));
    DateToEdit = Edit(this, "DateToEdit", QStringLiteral("YYYY-MM-DD"), QStringLiteral("Empty: no latest date"));
    ModalityBox = new QComboBox(this);
    ModalityBox->setObjectName(QStringLiteral("ModalityBox"));
    // Editable, so that a modality missing from the list can be typed. SearchClick takes the text
    // as it stands, and the empty first entry means any modality.
    ModalityBox->setEditable(true);
    ModalityBox->addItems({QString(), QStringLiteral("CT"), QStringLiteral("MR"), QStringLiteral("CR"),
                           QStringLiteral("DX"), QStringLiteral("US"), QStringLiteral("NM"), QStringLiteral("PT"),
                           QStringLiteral("MG"), QStringLiteral("XA"), QStringLiteral("RF"), QStringLiteral("OT"),
                           QStringLiteral("SR")});
    // lineEdit() is null until the box is editable, so this line, and the Enter binding in
    // BindControls, depend on setEditable having been called.
    ModalityBox->lineEdit()->setPlaceholderText(QStringLiteral("any"));
    // The buddy is the field that takes the focus when the label's Alt key is pressed, so the
    // field must be made before its label.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    fields->addWidget(label(QStringLiteral("Patient &name:"), PatientNameEdit), 0, 0);
    fields->addWidget(PatientNameEdit, 0, 1);
    fields->addWidget(label(QStringLiteral("Patient &ID:"), PatientIdEdit), 1, 0);
    fields->addWidget(PatientIdEdit, 1, 1);
    fields->addWidget(label(QStringLiteral("A&ccession number:"), AccessionEdit), 2, 0);
    fields->addWidget(AccessionEdit, 2, 1);
    fields->addWidget(label(QStringLiteral("Study date &from:"), DateFromEdit), 0, 2);
    auto* dates = new QHBoxLayout;
    dates->addWidget(DateFromEdit);
    dates->addWidget(label(QStringLiteral("&to:"), DateToEdit));
    dates->addWidget(DateToEdit);
    fields->addLayout(dates, 0, 3);
    fields->addWidget(label(QStringLiteral("&Modality:"), ModalityBox), 1, 2);
    fields->addWidget(ModalityBox, 1, 3);
    auto* searchRow = new QHBoxLayout;
    SearchBtn = Button(this, "SearchBtn", QStringLiteral("&Search"));
    SearchBtn->setDefault(true);
    StopBtn = Button(this, "StopBtn", QStringLiteral("St&op"));
    searchRow->addStretch(1);
    searchRow->addWidget(SearchBtn);
    searchRow->addWidget(StopBtn);
    fields->addLayout(searchRow, 2, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    return fields;
}

QWidget* TQueryArchiveForm::MakeResultsTree()
{
    ResultsTree = new QTreeWidget(this);
    ResultsTree->setObjectName(QStringLiteral("ResultsTree"));
    ResultsTree->setColumnCount(ColCount);
    // The labels stand in the order of the Col… constants, and the text lists in FillTree and
    // FillSeries follow the same order; a new column has to be added in all of them.
    ResultsTree->setHeaderLabels({QStringLiteral("Patient / study date / series"), QStringLiteral("Description"),
                                  QStringLiteral("Modality"), QStringLiteral("Series"), QStringLiteral("Instances"),
                                  QStringLiteral("Accession")});
    ResultsTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the view measure one row instead of each, which holds as long as no cell has text of
    // more than one line.
    ResultsTree->setUniformRowHeights(true);
    // Without this the last column would stretch as well and share the spare width with the
    // description.
    ResultsTree->header()->setStretchLastSection(false);
    ResultsTree->header()->setSectionResizeMode(ColDescription, QHeaderView::Stretch);
    ResultsTree->setColumnWidth(ColWhat, 260);
    return ResultsTree;
}

QWidget* TQueryArchiveForm::MakeStatusLabel()
{
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    // Messages carry names and error text that come from elsewhere; as plain text, a "<" in them
    // is shown and not read as markup.
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return StatusLabel;
}

QLayout* TQueryArchiveForm::MakeRetrieveRow()
{
    auto* retrieveRow = new QHBoxLayout;
    RetrieveBtn = Button(this, "RetrieveBtn", QStringLiteral("&Retrieve and Open"));
    RetrieveBtn->setToolTip(
        QStringLiteral("Fetches the chosen patients, studies or series into the cache and opens them"));
    RetrieveBar = new QProgressBar(this);
    RetrieveBar->setObjectName(QStringLiteral("RetrieveBar"));
    RetrieveBar->setFormat(QStringLiteral("%v of %m instances"));
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("Cancel"));
    for (QPushButton* b : {RetrieveBtn, CancelBtn})
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retrieveRow->addWidget(RetrieveBtn);
    retrieveRow->addWidget(RetrieveBar, 1);
    // While the bar is hidden this spacer takes the spare width and keeps Cancel at the right
    // edge; once the bar shows, its stretch of 1 takes that width instead.
    retrieveRow->addStretch(0);
    retrieveRow->addWidget(CancelBtn);
    return retrieveRow;
}

// Connects the controls to their handlers, and must run after all of them are made. Enter goes
// through the Search button's click(), which does nothing on a disabled button, so Enter is
// ignored while a search runs.
void TQueryArchiveForm::BindControls()
{
    // Handlers are run through CalyxaApplication::Dispatch, as are the timer's tick and the
    // opening of a row; a new handler that does real work should be bound the same way.
    const auto bind = [this](QPushButton* b, void (TQueryArchiveForm::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { CalyxaApplication::Dispatch([this, handler] { (this->*handler)(); }); });
    };
    bind(SearchBtn, &TQueryArchiveForm::SearchClick);
    bind(StopBtn, &TQueryArchiveForm::StopClick);
    bind(RetrieveBtn, &TQueryArchiveForm::RetrieveClick);
    bind(CancelBtn, &TQueryArchiveForm::CancelClick);
    bind(ArchivesBtn, &TQueryArchiveForm::ArchivesClick);
    // Enter in any field searches.
    for (QLineEdit* e :
         {PatientNameEdit, PatientIdEdit, AccessionEdit, DateFromEdit, DateToEdit, ModalityBox->lineEdit()})
        connect(e, &QLineEdit::returnPressed, SearchBtn, &QPushButton::click);
    connect(ResultsTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { CalyxaApplication::Dispatch([this, item] { ListSeries(item); }); });
    connect(ResultsTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    connect(ArchiveBox, &QComboBox::currentIndexChanged, this, [this] {
        // Remembers the archive's id, not its place in the box, so that ReloadArchives finds it
        // again after entries were added or removed.
        QSettings().setValue(QStringLiteral("ArchiveChosen"), ArchiveBox->currentData());
        UpdateCommands();
    });

    // Esc closes the window as its title bar's button does (a retrieval under way goes on, and
    // "Query Archive…" shows it again): without it the key reached neither this window nor the
    // main one, whose Esc is "Exit".
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    closeKey->setObjectName(QStringLiteral("CloseKey"));
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

TQueryArchiveForm::~TQueryArchiveForm()
{
    // Since the tasks wait for their workers, closing without this would hold the program until
    // the rest of the retrieval had come in. The wait itself is needed: the retrieval's worker
    // uses this form.
    if (fRetrieve)
        fRetrieve->Cancel();
    // The tasks wait for their workers as they go.
}

void TQueryArchiveForm::ReloadArchives()
{
    QSettings settings;
    archive::TArchiveList list;
    list.Load(settings);
    // A box that already has entries keeps its present choice; the stored one counts only when the
    // box is empty, as it is on the first call.
    const QString chosen = ArchiveBox->count() ? ArchiveBox->currentData().toString()
                                               : settings.value(QStringLiteral("ArchiveChosen")).toString();
    // clear() and the first addItem both change the current index. Unblocked, those signals would
    // overwrite the stored "ArchiveChosen" before the entry is selected again.
    const QSignalBlocker quiet(ArchiveBox);
    ArchiveBox->clear();
    for (const archive::TArchiveList::TEntry& e : list.Entries()) {
        ArchiveBox->addItem(QStringLiteral("%1  (%2)").arg(Q(e.Server.Name), Q(e.Server.Display())), Q(e.Id));
        // If the chosen archive is gone, no entry matches and the box stays on its first one,
        // which became current when it was added.
        if (Q(e.Id) == chosen)
            ArchiveBox->setCurrentIndex(ArchiveBox->count() - 1);
    }
    // The hint is taken away again only if it is still the text on show, so that a search result
    // or an error is not wiped by a reload.
    if (list.Entries().empty())
        SetStatus(QStringLiteral("No archive yet: add one with \"Archives…\"."), false);
    else if (StatusLabel->text().startsWith(QStringLiteral("No archive yet")))
        SetStatus(QString(), false);
    // The blocked signals did not reach the handler that normally does this.
    UpdateCommands();
}

void TQueryArchiveForm::ChooseArchive(const std::string& id)
{
    // An id that is not in the list leaves the choice as it was. A real change of index sends the
    // signal, so the choice is also stored.
    const int i = ArchiveBox->findData(Q(id));
    if (i >= 0)
        ArchiveBox->setCurrentIndex(i);
}

// Turns false as soon as StopClick or SearchDone moves fSearch away. After a stop the worker may
// still be running, held in fAbandoned.
bool TQueryArchiveForm::Searching() const
{
    return fSearch != nullptr; // until the window has taken its answer
}

// Stays true after CancelClick, until Tick finds the task done and RetrieveDone takes it.
bool TQueryArchiveForm::Retrieving() const { return fRetrieve != nullptr; }

// Derives the state of the commands from fSearch, fRetrieve, the selection and the archive list.
// It does not watch the first two, so code that sets or moves either must call it afterwards.
// Searching and retrieving are independent: one may start while the other runs.
void TQueryArchiveForm::UpdateCommands()
{
    const bool haveArchive = ArchiveBox->count() > 0;
    SearchBtn->setEnabled(haveArchive && !fSearch);
    StopBtn->setEnabled(fSearch != nullptr);
    RetrieveBtn->setEnabled(haveArchive && !fRetrieve && !ResultsTree->selectedItems().isEmpty());
    CancelBtn->setEnabled(fRetrieve != nullptr);
    RetrieveBar->setVisible(fRetrieve != nullptr);
}

void TQueryArchiveForm::SetStatus(const QString& text, bool bad)
{
    StatusLabel->setText(text);
    // An empty style sheet gives the label back its ordinary colour, so a good message after a bad
    // one is not left red.
    StatusLabel->setStyleSheet(bad ? QStringLiteral("color: #b00020;") : QString());
}

void TQueryArchiveForm::StartPolling()
{
    // start() on a running timer begins its interval anew, which would put off the tick that other
    // requests are waiting for.
    if (!fPoll->isActive())
        fPoll->start();
}

// Looks up the archive and gets it ready for use, with its login. On success it fills server and
// notes the archive's id and name for later messages; on failure it has already set the status, so
// callers just return. "doing" is a participle that completes the message: "searched" gives
// "Nothing searched: no password given for …".
bool TQueryArchiveForm::ChosenServer(const std::string& id, TArchiveServer& server, const QString& doing)
{
    QSettings settings;
    archive::TArchiveList list;
    // The list is read from the settings on each call, so an archive edited or removed since the
    // last request is seen as it is now.
    list.Load(settings);
    const archive::TArchiveList::TEntry* entry = list.Find(id);
    // An empty id comes from a box without a choice; any other id that is not found belongs to an
    // archive removed after its results were listed.
    if (!entry) {
        SetStatus(id.empty() ? QStringLiteral("Choose an archive first (add one with \"Archives…\").")
                             : QStringLiteral("The archive searched is no longer in the list: search again."),
                  true);
        return false;
    }
    const archive::TArchiveList::TEntry chosen = *entry;
    const std::optional<TArchiveServer> ready = fLogin.Server(chosen);
    if (!ready) {
        SetStatus(QStringLiteral("Nothing %1: no %2 given for %3.")
                      .arg(doing,
                           chosen.Server.Auth == TArchiveServer::TAuth::Bearer ? QStringLiteral("token")
                                                                               : QStringLiteral("password"),
                           Q(chosen.Server.Name)),
                  true);
        return false;
    }
    server = *ready;
    // Both are left as they were on the failing paths above.
    fArchiveId = chosen.Id;
    fArchiveName = Q(chosen.Server.Name);
    return true;
}

QString TQueryArchiveForm::Failure(const QString& doing, const TArchiveTask& task)
{
    QString text = QStringLiteral("%1 %2 failed: %3").arg(doing, fArchiveName, Q(task.Error()));
    switch (task.ErrorKind()) {
    case TArchiveError::TKind::Refused:
        // A secret typed for the session is asked for again next time.
        fLogin.Refused(fArchiveId);
        text += QStringLiteral("\nCheck the archive's user, password or AE titles (\"Archives…\").");
        break;
    case TArchiveError::TKind::Unreachable:
        text += QStringLiteral("\nCheck the address and that the archive is running (\"Archives…\", Test).");
        break;
    default: break;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Search and series
// ---------------------------------------------------------------------------------------------------

void TQueryArchiveForm::SearchClick()
{
    if (fSearch)
        return;
    archive::TStudyQueryForm form;
    form.PatientName = PatientNameEdit->text().toStdString();
    form.PatientID = PatientIdEdit->text().toStdString();
    form.AccessionNumber = AccessionEdit->text().toStdString();
    form.StudyDateFrom = DateFromEdit->text().toStdString();
    form.StudyDateTo = DateToEdit->text().toStdString();
    form.Modality = ModalityBox->currentText().toStdString();
    archive::TStudyQuery query;
    // Query() throws on entries it cannot turn into a query. That, and the choice of server below,
    // come before anything is cleared, so a mistyped field or a missing password leaves the
    // previous results on show.
    try {
        query = form.Query();
    } catch (const TArchiveError& e) {
        return SetStatus(Q(e.what()), true);
    }
    TArchiveServer server;
    if (!ChosenServer(ArchiveBox->currentData().toString().toStdString(), server, QStringLiteral("searched")))
        return;
    // The results keep the archive they came from. ListSeries and RetrieveClick use this id, so
    // choosing another archive in the box does not send these UIDs to the wrong place.
    fResultsArchiveId = fArchiveId;
    // Series still being listed belong to the results about to go.
    for (auto& [uid, listing] : fListings)
        fAbandoned.push_back(std::move(listing->Task));
    // The tasks had to be moved out first: destroying one that still runs would block the window
    // until its worker ends. Tick drops them from fAbandoned once they are done.
    fListings.clear();
    ResultsTree->clear();
    fResults.Clear();
    // Kept for SearchDone, which compares it with the number of studies found.
    fLimit = query.Limit;
    // A new list for each search. A stopped search that answers late writes into its own old list
    // and cannot mix its studies into this one.
    fFound = std::make_shared<std::vector<archive::TStudyRecord>>();
    fSearch = std::make_unique<TArchiveTask>();
    // The lambda holds copies and its share of the list, but not this, so it may go on after the
    // search was stopped and its results dismissed.
    fSearch->Start([server, query, found = fFound](const archive::TRetrieveControl&) {
        *found = archive::MakeArchiveClient(server)->FindStudies(query);
    });
    SetStatus(QStringLiteral("Searching %1…").arg(fArchiveName), false);
    UpdateCommands();
    StartPolling();
}

void TQueryArchiveForm::StopClick()
{
    if (!fSearch)
        return;
    fSearch->Cancel();
    // Cancel only asks the worker to end. Handing the task over instead of waiting frees the
    // window at once, and a new search can start while the old one winds down.
    fAbandoned.push_back(std::move(fSearch));
    SetStatus(QStringLiteral("Search of %1 stopped.").arg(fArchiveName), false);
    UpdateCommands();
}

void TQueryArchiveForm::SearchDone()
{
    // Taking the task out first makes fSearch null, so that UpdateCommands enables Search again
    // whichever way the function returns.
    const std::unique_ptr<TArchiveTask> task = std::move(fSearch);
    // The worker must have finished before fFound is read below.
    task->Wait();
    UpdateCommands();
    if (task->Failed())
        return SetStatus(Failure(QStringLiteral("Searching"), *task), true);
    fResults.SetStudies(std::move(*fFound));
    FillTree();
    if (fResults.Studies().empty())
        return SetStatus(QStringLiteral("No studies in %1 match the search.").arg(fArchiveName), false);
    QString text = QStringLiteral("%1 found in %2. Open a study to list its series; choose studies or series and "
                                  "\"Retrieve and Open\".")
                       .arg(Q(fResults.Summary()), fArchiveName);
    // Reaching the limit exactly also counts, since the answer cannot tell whether there was more.
    // With a limit of 200, say, 200 studies bring the hint and 199 do not.
    if (fResults.Studies().size() >= fLimit)
        text += QStringLiteral(" Only the first %1 are shown: narrow the search.").arg(fLimit);
    SetStatus(text, false);
}

void TQueryArchiveForm::FillTree()
{
    ResultsTree->clear();
    // Patients hold indexes into Studies(), not copies, so both have to come from the same
    // SetStudies call.
    for (const archive::TStudyResults::TPatient& p : fResults.Patients()) {
        QString who = NameText(p.Name);
        if (!p.ID.empty())
            who += QStringLiteral("  (ID %1)").arg(Q(p.ID));
        auto* patient = new QTreeWidgetItem(ResultsTree, {who});
        patient->setData(ColWhat, kKindRole, kPatientRow);
        for (const size_t i : p.Studies) {
            const archive::TStudyRecord& s = fResults.Studies()[i];
            const QString date = s.StudyDate.empty() ? QStringLiteral("(no date)")
                                                     : Q(TStudyModel::DateText(s.StudyDate));
            // DICOM separates several values with a backslash: "CT\SR" is shown as "CT, SR".
            QString modalities = Q(s.ModalitiesInStudy);
            modalities.replace(QLatin1Char('\\'), QStringLiteral(", "));
            auto* study = new QTreeWidgetItem(patient,
                                              {date, Q(s.StudyDescription), modalities,
                                               Count(s.NumberOfStudyRelatedSeries),
                                               Count(s.NumberOfStudyRelatedInstances), Q(s.AccessionNumber)});
            study->setData(ColWhat, kKindRole, kStudyRow);
            study->setData(ColWhat, kUidRole, Q(s.StudyInstanceUID));
            study->setData(ColWhat, kStudyUidRole, Q(s.StudyInstanceUID));
            study->setToolTip(ColWhat, QStringLiteral("Study UID %1").arg(Q(s.StudyInstanceUID)));
            // The row has no children yet and would otherwise show no arrow to open it with;
            // opening it is what calls ListSeries.
            study->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator); // series are listed when opened
        }
        patient->setExpanded(true);
    }
    ResultsTree->resizeColumnToContents(ColWhat);
}

// Finds a study's row by its UID, or gives null if it is not in the tree. SeriesDone uses this
// because a pointer kept since the request began could refer to a row deleted meanwhile.
QTreeWidgetItem* TQueryArchiveForm::StudyItem(const std::string& studyUid) const
{
    for (int p = 0; p < ResultsTree->topLevelItemCount(); ++p) {
        QTreeWidgetItem* patient = ResultsTree->topLevelItem(p);
        for (int s = 0; s < patient->childCount(); ++s)
            if (patient->child(s)->data(ColWhat, kUidRole).toString() == Q(studyUid))
                return patient->child(s);
    }
    return nullptr;
}

void TQueryArchiveForm::ListSeries(QTreeWidgetItem* study)
{
    // Patient rows arrive here too, as FillTree expands each of them, and are turned away by their
    // kind.
    if (!study || study->data(ColWhat, kKindRole).toInt() != kStudyRow)
        return;
    const std::string uid = study->data(ColWhat, kUidRole).toString().toStdString();
    // Nothing to do if the series are known or on their way. A failed listing leaves neither
    // behind, which is why collapsing and opening the row tries again.
    if (fResults.Series(uid) || fListings.count(uid))
        return;
    TArchiveServer server;
    if (!ChosenServer(fResultsArchiveId, server, QStringLiteral("listed")))
        return;
    auto listing = std::make_unique<TSeriesListing>();
    listing->Task = std::make_unique<TArchiveTask>();
    listing->Task->Start([server, uid, found = listing->Found](const archive::TRetrieveControl&) {
        *found = archive::MakeArchiveClient(server)->FindSeries(uid);
    });
    fListings[uid] = std::move(listing);
    // Clears the message row a failed attempt left, so that the waiting row is the only child.
    qDeleteAll(study->takeChildren());
    auto* waiting = new QTreeWidgetItem(study, {QStringLiteral("Listing the series…")});
    // Enabled but not selectable, so that a message row cannot become part of a selection to
    // retrieve.
    waiting->setFlags(Qt::ItemIsEnabled);
    StartPolling();
}

// Takes the answer for one study, after Tick has removed its listing from fListings. On success
// the series go into fResults first and FillSeries then builds the rows from there; on failure the
// waiting row gives way to one that says so, with the full error as its tooltip.
void TQueryArchiveForm::SeriesDone(const std::string& studyUid, TSeriesListing& listing)
{
    listing.Task->Wait();
    QTreeWidgetItem* study = StudyItem(studyUid);
    if (listing.Task->Failed()) {
        const QString text = Failure(QStringLiteral("Listing the series of a study of"), *listing.Task);
        SetStatus(text, true);
        if (study) {
            qDeleteAll(study->takeChildren());
            auto* failed = new QTreeWidgetItem(
                study, {QStringLiteral("The series could not be listed (collapse and open to try again)")});
            failed->setFlags(Qt::ItemIsEnabled);
            failed->setToolTip(ColWhat, text);
        }
        return;
    }
    fResults.SetSeries(studyUid, std::move(*listing.Found));
    if (study)
        FillSeries(study);
}

void TQueryArchiveForm::FillSeries(QTreeWidgetItem* study)
{
    const std::string uid = study->data(ColWhat, kUidRole).toString().toStdString();
    const std::vector<archive::TSeriesRecord>* series = fResults.Series(uid);
    qDeleteAll(study->takeChildren());
    // Null means the series were never listed; an empty list means the study has none, and that is
    // shown as a row of its own.
    if (!series)
        return;
    if (series->empty()) {
        auto* none = new QTreeWidgetItem(study, {QStringLiteral("(no series)")});
        none->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const archive::TSeriesRecord& r : *series) {
        const QString number = r.SeriesNumber.empty() ? QStringLiteral("Series")
                                                      : QStringLiteral("Series %1").arg(Q(r.SeriesNumber));
        // The fourth text is empty because a count of series has no meaning on a series row.
        auto* row = new QTreeWidgetItem(
            study, {number, Q(r.SeriesDescription), Q(r.Modality), QString(), Count(r.NumberOfSeriesRelatedInstances)});
        row->setData(ColWhat, kKindRole, kSeriesRow);
        row->setData(ColWhat, kUidRole, Q(r.SeriesInstanceUID));
        row->setData(ColWhat, kStudyUidRole, Q(uid));
        row->setToolTip(ColWhat, QStringLiteral("Series UID %1").arg(Q(r.SeriesInstanceUID)));
    }
}

// ---------------------------------------------------------------------------------------------------
// Retrieval
// ---------------------------------------------------------------------------------------------------

void TQueryArchiveForm::RetrieveClick()
{
    if (fRetrieve)
        return;
    // Shared by the form and the worker. It is filled completely here, before the worker starts.
    auto batch = std::make_shared<archive::TRetrieveBatch>();
    const auto addStudy = [&](const QTreeWidgetItem* study) {
        const std::string uid = study->data(ColWhat, kUidRole).toString().toStdString();
        const archive::TStudyRecord* record = fResults.Study(uid);
        // An empty series UID asks for the whole study, and -1 says that the number of instances
        // is not known.
        batch->Add({uid, {}, record ? record->NumberOfStudyRelatedInstances : -1});
    };
    // Whole studies first, so that a study chosen with some of its series is fetched whole once.
    const QList<QTreeWidgetItem*> chosen = ResultsTree->selectedItems();
    for (const QTreeWidgetItem* item : chosen) {
        const int kind = item->data(ColWhat, kKindRole).toInt();
        // A patient stands for all the studies listed under it, whether or not their rows were
        // opened.
        if (kind == kPatientRow)
            for (int i = 0; i < item->childCount(); ++i)
                addStudy(item->child(i));
        else if (kind == kStudyRow)
            addStudy(item);
    }
    for (const QTreeWidgetItem* item : chosen) {
        if (item->data(ColWhat, kKindRole).toInt() != kSeriesRow)
            continue;
        const std::string study = item->data(ColWhat, kStudyUidRole).toString().toStdString();
        const std::string uid = item->data(ColWhat, kUidRole).toString().toStdString();
        // Stays -1 unless the series is found among those listed for its study.
        int expected = -1;
        if (const auto* series = fResults.Series(study))
            for (const archive::TSeriesRecord& r : *series)
                if (r.SeriesInstanceUID == uid)
                    expected = r.NumberOfSeriesRelatedInstances;
        batch->Add({study, uid, expected});
    }
    // Checked before ChosenServer, so that nobody is asked for a password when there is nothing to
    // fetch.
    if (batch->Empty())
        return SetStatus(QStringLiteral("Choose the patients, studies or series to retrieve."), true);
    TArchiveServer server;
    if (!ChosenServer(fResultsArchiveId, server, QStringLiteral("retrieved")))
        return;
    // The cache's root and size limit are read here, on the window's thread, and passed on as
    // copies; changing them later does not affect a retrieval under way.
    const fs::path root = CacheRoot;
    QSettings settings;
    const std::uint64_t cap = archive::TArchiveList::CacheCap(settings);
    // These four are made anew for each retrieval. The worker writes through its own shares, and
    // RetrieveDone reads the form's after waiting for it.
    fBatch = batch;
    fStored = std::make_shared<int>(0);
    fRetrievedFolder = std::make_shared<fs::path>();
    fArrivals = std::make_shared<archive::TRetrievalArrivals>();
    fRetrieve = std::make_unique<TArchiveTask>();
    fRetrieve->Start([this, server, root, cap, batch, stored = fStored, folder = fRetrievedFolder,
                      arrivals = fArrivals](const archive::TRetrieveControl& c) {
        // The folder is worked out before the first fetch, so that RetrieveDone can use it even
        // when Run fails halfway.
        archive::TRetrieveCache cache(root, cap);
        *folder = batch->FolderToOpen(cache);
        // The first file whole in the cache is shown at once: told to the window's thread through its
        // event queue (the form outlives the worker: its destructor waits for it).
        cache.OnStored([this, arrivals](const fs::path& file) {
            // This runs on the worker. Arrived decides whether the file is one to tell the window
            // about, which keeps the event queue from getting a call for each instance.
            if (arrivals->Arrived(file))
                QMetaObject::invokeMethod(
                    this, [this] { CalyxaApplication::Dispatch([this] { FirstArrived(); }); }, Qt::QueuedConnection);
        });
        *stored = batch->Run(*archive::MakeArchiveClient(server), cache, c);
        // Reached only if Run returns. If it throws, this is skipped and fStored stays at 0, so
        // after a failure RetrieveDone goes by the arrivals and not by fStored.
        batch->Finish(cache);
    });
    // A range of 0 to 0 shows a busy bar, until Tick learns how many instances to expect.
    RetrieveBar->setRange(0, 0);
    RetrieveBar->setValue(0);
    // Counts studies even if only series were chosen: two series of one study read "Retrieving 1
    // study from …".
    const size_t studies = batch->Studies().size();
    SetStatus(QStringLiteral("Retrieving %1 %2 from %3…")
                  .arg(studies)
                  .arg(studies == 1 ? QStringLiteral("study") : QStringLiteral("studies"), fArchiveName),
              false);
    UpdateCommands();
    StartPolling();
}

void TQueryArchiveForm::CancelClick()
{
    if (!fRetrieve)
        return;
    // Only asks. fRetrieve stays set, so Retrieve remains disabled until the worker has ended and
    // RetrieveDone reports what was kept.
    fRetrieve->Cancel();
    SetStatus(QStringLiteral("Cancelling the retrieval from %1…").arg(fArchiveName), false);
}

void TQueryArchiveForm::FirstArrived()
{
    // Runs from the event queue, so it may come after RetrieveDone. fArrivals is still there then,
    // as only the next retrieval replaces it.
    if (!fArrivals)
        return;
    if (const std::optional<fs::path> first = fArrivals->TakeFirst(); first && ShowFile)
        ShowFile(*first);
}

void TQueryArchiveForm::RetrieveDone()
{
    // Moved out first, so that UpdateCommands sees no retrieval, hides the bar and enables the
    // buttons again.
    const std::unique_ptr<TArchiveTask> task = std::move(fRetrieve);
    task->Wait();
    UpdateCommands();
    // The arrivals decide from the outcome and the folder what is to be opened; without a value
    // nothing is opened and "where" stays empty.
    const std::optional<archive::TRetrievalArrivals::TOpening> opening = fArrivals->End(!task->Failed(),
                                                                                        *fRetrievedFolder);
    const auto instances = [](int n) {
        return QStringLiteral("%1 %2").arg(QLocale().toString(n),
                                           n == 1 ? QStringLiteral("instance") : QStringLiteral("instances"));
    };
    const int arrived = fArrivals->Count();
    const QString where = opening ? QString::fromLocal8Bit(QByteArray::fromStdString(opening->Folder.native()))
                                  : QString();
    // A cancel may surface as some other error, such as a broken transfer, so the task's own flag
    // is asked as well. A retrieval that finished before the cancel took effect has not failed and
    // is reported as complete.
    if (task->Failed() && (task->ErrorKind() == TArchiveError::TKind::Cancelled || task->Cancelled()))
        SetStatus(arrived == 0
                      ? QStringLiteral("Retrieval from %1 cancelled before any instance arrived.").arg(fArchiveName)
                      : QStringLiteral("Retrieval from %1 cancelled; what arrived (%2) is kept whole in "
                                       "the cache and shown (%3).")
                            .arg(fArchiveName, instances(arrived), where),
                  false);
    else if (task->Failed())
        SetStatus(
            Failure(QStringLiteral("Retrieving from"), *task)
                + (arrived == 0
                       ? QString()
                       : QStringLiteral("\nWhat arrived before (%1) is shown (%2).").arg(instances(arrived), where)),
            true);
    else if (*fStored == 0)
        SetStatus(QStringLiteral("Everything chosen was in the cache already (%1).").arg(where), false);
    else
        SetStatus(QStringLiteral("Retrieved %1 from %2 into %3.").arg(instances(*fStored), fArchiveName, where), false);
    // Opened once this tick is over: the scan turns the event loop while it runs.
    if (opening && OpenFolder)
        QTimer::singleShot(0, this, [this, opening] {
            // The lambda holds its own copy of "opening", as the local one is gone by then. The
            // timer is tied to this form and does not fire if the form is destroyed first.
            CalyxaApplication::Dispatch([this, &opening] { OpenFolder(opening->Folder, opening->Keep); });
        });
}

// ---------------------------------------------------------------------------------------------------

void TQueryArchiveForm::Tick()
{
    // A search that ends is handled before the listings, and each finished request is taken out of
    // its member before its results are used, so none is handled twice.
    if (fSearch && fSearch->Done())
        SearchDone();
    for (auto it = fListings.begin(); it != fListings.end();) {
        if (!it->second->Task->Done()) {
            ++it;
            continue;
        }
        // The key is copied and the listing moved out because erase destroys both; SeriesDone then
        // runs with the map already settled.
        const std::string uid = it->first;
        std::unique_ptr<TSeriesListing> listing = std::move(it->second);
        it = fListings.erase(it);
        SeriesDone(uid, *listing);
    }
    if (fRetrieve) {
        if (fRetrieve->Done()) {
            RetrieveDone();
        } else {
            const int expected = fRetrieve->Expected();
            // An unknown total, 0 or less, keeps the bar busy. Otherwise the value is capped: with
            // 200 expected and 203 stored it shows 200, since a value outside the range would be
            // ignored.
            RetrieveBar->setRange(0, std::max(expected, 0));
            if (expected > 0)
                RetrieveBar->setValue(std::min(fRetrieve->Stored(), expected));
        }
    }
    // Abandoned tasks are destroyed only once done, so their destructors have no running worker to
    // wait for. Their results and errors are dropped unread.
    std::erase_if(fAbandoned, [](const std::unique_ptr<TArchiveTask>& t) { return !t || t->Done(); });
    // Abandoned tasks count as well: stopping the timer earlier would leave them in the list until
    // the next request started it again.
    if (!fSearch && fListings.empty() && !fRetrieve && fAbandoned.empty())
        fPoll->stop();
}

void TQueryArchiveForm::ArchivesClick()
{
    if (ShowArchives)
        ShowArchives();
    // Read again once ShowArchives returns, so that the box shows entries added, renamed or
    // removed there.
    ReloadArchives();
}

} // namespace calyxa
