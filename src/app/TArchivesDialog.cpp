/*
 * Shows the kept archives in a list and lets the user add, edit, remove and test them. fList holds
 * the entries and ListBox mirrors them through Fill(), each row carrying its entry's id. Add and
 * Edit pass through EditServer, the list's rules and Keep(), which saves, redraws and hands a
 * typed secret to fLogin. A test runs on a worker while fPoll calls TestTick() until it is done,
 * so the worker itself touches no widget.
 */
#include "TArchivesDialog.h"

#include "CalyxaApplication.h"
#include "TArchiveClient.h"
#include "TArchiveEditDialog.h"
#include "TArchiveLogin.h"
#include "TArchiveTask.h"
#include "TSecretStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace calyxa {

using archive::TArchiveServer;

namespace {

constexpr int kIdRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Qt makes push buttons in a dialog auto-default; this is turned off so that Enter in the list
// does not press one of them.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// login is kept by reference and must outlive the dialog.
TArchivesDialog::TArchivesDialog(archive::TArchiveLogin& login, QWidget* parent) : QDialog(parent), fLogin(login)
{
    setObjectName(QStringLiteral("ArchivesDialog"));
    setWindowTitle(QStringLiteral("Archives"));
    auto* rows = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ArchiveList"));
    columns->addWidget(ListBox, 1);
    auto* buttons = new QVBoxLayout;
    AddBtn = Button(this, "AddBtn", QStringLiteral("&Add…"));
    EditBtn = Button(this, "EditBtn", QStringLiteral("&Edit…"));
    RemoveBtn = Button(this, "RemoveBtn", QStringLiteral("&Remove"));
    TestBtn = Button(this, "TestBtn", QStringLiteral("&Test"));
    TestBtn->setToolTip(QStringLiteral("Asks the archive for a C-ECHO (DIMSE) or a search answer (DICOMweb)"));
    for (QPushButton* b : {AddBtn, EditBtn, RemoveBtn, TestBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    CloseBtn = Button(this, "CloseBtn", QStringLiteral("&Close"));
    buttons->addWidget(CloseBtn);
    columns->addLayout(buttons);
    rows->addLayout(columns, 1);
    OutcomeLabel = new QLabel(this);
    OutcomeLabel->setObjectName(QStringLiteral("OutcomeLabel"));
    OutcomeLabel->setWordWrap(true);
    OutcomeLabel->setTextFormat(Qt::PlainText);
    OutcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OutcomeLabel->setMinimumHeight(2 * fontMetrics().lineSpacing());
    rows->addWidget(OutcomeLabel);
    resize(560, 320);

    fPoll = new QTimer(this);
    fPoll->setInterval(50);

    EditServer = [this](const std::string& id, const TArchiveServer& server,
                        bool hasSecret) -> std::optional<TArchiveServer> {
        TArchiveEditDialog editor(fList, id, server, hasSecret, this);
        if (editor.exec() != QDialog::Accepted)
            return std::nullopt;
        return editor.Server();
    };
    ConfirmRemove = [this](const QString& name) {
        return QMessageBox::question(this, windowTitle(), QStringLiteral("Remove the archive \"%1\"?").arg(name))
            == QMessageBox::Yes;
    };

    const auto bind = [this](QPushButton* b, void (TArchivesDialog::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { CalyxaApplication::Dispatch([this, handler] { (this->*handler)(); }); });
    };
    bind(AddBtn, &TArchivesDialog::AddClick);
    bind(EditBtn, &TArchivesDialog::EditClick);
    bind(RemoveBtn, &TArchivesDialog::RemoveClick);
    bind(TestBtn, &TArchivesDialog::TestClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Going through click() makes a double click obey the button's state: while Edit is disabled,
    // nothing opens.
    connect(ListBox, &QListWidget::itemDoubleClicked, EditBtn, &QPushButton::click);
    // Fill() blocks this signal and sets the buttons itself, so both places must keep the same
    // conditions.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] {
        const bool chosen = !CurrentId().empty();
        EditBtn->setEnabled(chosen);
        RemoveBtn->setEnabled(chosen);
        TestBtn->setEnabled(chosen && !Testing());
    });
    connect(fPoll, &QTimer::timeout, this, [this] { CalyxaApplication::Dispatch([this] { TestTick(); }); });

    QSettings settings;
    fList.Load(settings);
    Fill({});
}

// Defined here, where TArchiveTask is a complete type; the header only declares it, and fTest's
// unique_ptr cannot delete an incomplete type.
TArchivesDialog::~TArchivesDialog() = default;

// Rebuilds the rows from fList. If no row has the id given, as after a removal, the first becomes
// current; with an empty list there is none, and Edit, Remove and Test are disabled. The blocker
// keeps currentRowChanged from firing while the rows are half built.
void TArchivesDialog::Fill(const std::string& current)
{
    const QSignalBlocker quiet(ListBox);
    ListBox->clear();
    for (const archive::TArchiveList::TEntry& e : fList.Entries()) {
        auto* item = new QListWidgetItem(QStringLiteral("%1    %2").arg(Q(e.Server.Name), Q(e.Server.Display())),
                                         ListBox);
        item->setData(kIdRole, Q(e.Id));
        if (e.Id == current)
            ListBox->setCurrentItem(item);
    }
    if (!ListBox->currentItem() && ListBox->count() > 0)
        ListBox->setCurrentRow(0);
    const bool chosen = !CurrentId().empty();
    EditBtn->setEnabled(chosen);
    RemoveBtn->setEnabled(chosen);
    TestBtn->setEnabled(chosen && !Testing());
}

std::string TArchivesDialog::CurrentId() const
{
    const QListWidgetItem* item = ListBox->currentItem();
    return item ? item->data(kIdRole).toString().toStdString() : std::string();
}

void TArchivesDialog::Choose(const std::string& id) { Fill(id); }

// fTest stays set after a test ends, so Done() has to be asked as well.
bool TArchivesDialog::Testing() const { return fTest && !fTest->Done(); }

// Expects the entry to be in fList already. The list is saved and shown first; the secret follows
// separately, and how that went decides the message.
void TArchivesDialog::Keep(const std::string& id, const TArchiveServer& server)
{
    QSettings settings;
    fList.Save(settings);
    Fill(id);
    emit ArchivesChanged();
    // An empty secret means none was typed: fLogin.Keep() is not called, so this step overwrites
    // nothing kept before.
    if (server.Secret.empty() || !archive::TArchiveLogin::NeedsSecret(server)) {
        SetOutcome(QString(), false);
        return;
    }
    const QString what = server.Auth == TArchiveServer::TAuth::Bearer ? QStringLiteral("token")
                                                                      : QStringLiteral("password");
    if (fLogin.Keep(id, server.Secret)) {
        SetOutcome(QStringLiteral("The %1 of %2 is kept in the desktop's secret service.").arg(what, Q(server.Name)),
                   false);
        return;
    }
    QString why = Q(fLogin.Store().ServiceProblem());
    // why begins the sentence below, hence the capital; the test guards why[0] against an empty
    // string.
    if (!why.isEmpty())
        why[0] = why[0].toUpper();
    SetOutcome(QStringLiteral("%1: the %2 of %3 is kept until Calyxa closes, and asked for once the next time.")
                   .arg(why, what, Q(server.Name)),
               false);
}

void TArchivesDialog::AddClick()
{
    const std::optional<TArchiveServer> server = EditServer({}, TArchiveServer{}, false);
    if (!server)
        return;
    // Checked here too, because EditServer is replaceable and need not apply the list's rules.
    const std::string problem = fList.Problem(*server);
    if (!problem.empty())
        return SetOutcome(Q(problem), true);
    const std::string id = fList.Add(*server);
    Keep(id, *server);
}

void TArchivesDialog::EditClick()
{
    const std::string id = CurrentId();
    const archive::TArchiveList::TEntry* entry = fList.Find(id);
    if (!entry)
        return;
    // Decides the editor's hint; fLogin is asked only if the entry's authentication uses a secret.
    const bool hasSecret = archive::TArchiveLogin::NeedsSecret(entry->Server) && fLogin.HasSecret(id);
    const std::optional<TArchiveServer> server = EditServer(id, entry->Server, hasSecret);
    if (!server)
        return;
    const std::string problem = fList.Problem(*server, id);
    if (!problem.empty())
        return SetOutcome(Q(problem), true);
    fList.Replace(id, *server);
    Keep(id, *server);
}

void TArchivesDialog::RemoveClick()
{
    const std::string id = CurrentId();
    const archive::TArchiveList::TEntry* entry = fList.Find(id);
    if (!entry || !ConfirmRemove(Q(entry->Server.Name)))
        return;
    fList.Remove(id);
    fLogin.Drop(id);
    QSettings settings;
    fList.Save(settings);
    Fill({});
    SetOutcome(QString(), false);
    emit ArchivesChanged();
}

void TArchivesDialog::TestClick()
{
    const archive::TArchiveList::TEntry* entry = fList.Find(CurrentId());
    if (!entry || Testing())
        return;
    // Nothing comes back when no secret was given, and the test then ends before a worker starts.
    const std::optional<TArchiveServer> server = fLogin.Server(*entry);
    if (!server)
        return SetOutcome(QStringLiteral("%1 was not tested: no secret given.").arg(Q(entry->Server.Name)), true);
    // Copied because Edit and Remove stay usable during the test, and TestTick() must still name
    // the archive that was asked.
    fTestId = entry->Id;
    fTestName = Q(entry->Server.Name);
    fTestAnswer = std::make_shared<std::string>();
    fTest = std::make_unique<archive::TArchiveTask>();
    // The worker gets its own copy of the server and a share of the answer string, so it reads no
    // member of the dialog.
    fTest->Start([server = *server, answer = fTestAnswer](const archive::TRetrieveControl&) {
        *answer = archive::MakeArchiveClient(server)->Echo();
    });
    TestBtn->setEnabled(false);
    SetOutcome(QStringLiteral("Testing %1 (%2)…").arg(fTestName, Q(server->Display())), false);
    fPoll->start();
}

// The answer is read after Done() and Wait(), since the worker writes that string without a lock.
// Stopping the timer makes a finished test be reported once.
void TArchivesDialog::TestTick()
{
    if (!fTest || !fTest->Done())
        return;
    fPoll->stop();
    fTest->Wait();
    if (fTest->Failed()) {
        // A refusal is passed to fLogin under the tested id, which need not be the current row's;
        // other errors leave the login alone.
        if (fTest->ErrorKind() == archive::TArchiveError::TKind::Refused)
            fLogin.Refused(fTestId);
        SetOutcome(QStringLiteral("%1: %2").arg(fTestName, Q(fTest->Error())), true);
    } else {
        SetOutcome(QStringLiteral("%1: %2").arg(fTestName, Q(*fTestAnswer)), false);
    }
    // The current row may have changed or gone since the test began, so it is looked up afresh.
    TestBtn->setEnabled(!CurrentId().empty());
}

// An empty style sheet clears the red of an earlier failure.
void TArchivesDialog::SetOutcome(const QString& text, bool bad)
{
    OutcomeLabel->setText(text);
    OutcomeLabel->setStyleSheet(bad ? QStringLiteral("color: #b00020;") : QString());
}

} // namespace calyxa
