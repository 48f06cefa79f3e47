/*
 * Edits one archive's settings in a two-page form and gives them back as a TArchiveServer. The
 * constructor fills the DICOMweb and DIMSE pages from the server given; KindChange() and
 * AuthChange() keep the visible page and the usable fields in step with the two combo boxes.
 * Server() reads the widgets afresh on each call, so they hold the whole state of the edit.
 * accept() puts that reading to the list's rules and closes the dialog once they find nothing
 * wrong.
 */
#include "TArchiveEditDialog.h"

#include "TArchiveError.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace calyxa {

using archive::TArchiveServer;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Blanks around a typed value are dropped: "  ORTHANC " is read as "ORTHANC", and a field of
// blanks counts as empty.
std::string S(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

QLineEdit* Edit(QWidget* parent, const char* name, const QString& placeholder = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    return e;
}

// least is 1 for a port that must be given, 0 for one that may be left out. The upper bound fits
// 16 bits, so the casts to std::uint16_t in Server() lose nothing.
QSpinBox* Port(QWidget* parent, const char* name, int least)
{
    auto* b = new QSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(least, 65535);
    return b;
}

} // namespace

// list is kept by reference and must outlive the dialog. A secret inside server is not put in any
// field; hasSecret merely changes the hint in SecretEdit.
TArchiveEditDialog::TArchiveEditDialog(const archive::TArchiveList& list, const std::string& id,
                                       const TArchiveServer& server, bool hasSecret, QWidget* parent)
    : QDialog(parent), fList(list), fId(id), fHasSecret(hasSecret)
{
    setObjectName(QStringLiteral("ArchiveEditDialog"));
    setWindowTitle(id.empty() ? QStringLiteral("Add an archive") : QStringLiteral("Edit the archive"));
    auto* rows = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    NameEdit = Edit(this, "NameEdit", QStringLiteral("e.g. Research PACS"));
    top->addRow(QStringLiteral("&Name:"), NameEdit);
    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KindBox"));
    // Index 0 is DICOMweb and 1 is DIMSE. The pages are added to fPages in the same order, and
    // Server() and accept() compare with these numbers, so they must change together.
    KindBox->addItems({QStringLiteral("DICOMweb (QIDO-RS and WADO-RS over HTTP)"),
                       QStringLiteral("DIMSE (C-FIND and C-GET / C-MOVE)")});
    top->addRow(QStringLiteral("&Protocol:"), KindBox);
    rows->addLayout(top);

    fPages = new QStackedWidget(this);
    auto* web = new QWidget(fPages);
    auto* webRows = new QFormLayout(web);
    webRows->setContentsMargins(0, 0, 0, 0);
    UrlEdit = Edit(web, "UrlEdit", QStringLiteral("http://pacs.example.org:8042/dicom-web"));
    webRows->addRow(QStringLiteral("Base &URL:"), UrlEdit);
    AuthBox = new QComboBox(web);
    AuthBox->setObjectName(QStringLiteral("AuthBox"));
    // The index is cast to TAuth and back, so the items have to stay in the order of that enum's
    // values.
    AuthBox->addItems(
        {QStringLiteral("None"), QStringLiteral("Basic (user and password)"), QStringLiteral("Bearer token")});
    webRows->addRow(QStringLiteral("&Authentication:"), AuthBox);
    UserEdit = Edit(web, "UserEdit");
    fUserLabel = new QLabel(QStringLiteral("U&ser:"), web);
    fUserLabel->setBuddy(UserEdit);
    webRows->addRow(fUserLabel, UserEdit);
    SecretEdit = Edit(web, "SecretEdit");
    SecretEdit->setEchoMode(QLineEdit::Password);
    fSecretLabel = new QLabel(QStringLiteral("Pass&word:"), web);
    fSecretLabel->setBuddy(SecretEdit);
    webRows->addRow(fSecretLabel, SecretEdit);
    fPages->addWidget(web);

    auto* dimse = new QWidget(fPages);
    auto* dimseRows = new QFormLayout(dimse);
    dimseRows->setContentsMargins(0, 0, 0, 0);
    CalledAetEdit = Edit(dimse, "CalledAetEdit", QStringLiteral("the archive's AE title, e.g. ORTHANC"));
    CalledAetEdit->setMaxLength(16);
    dimseRows->addRow(QStringLiteral("&Called AE title:"), CalledAetEdit);
    HostEdit = Edit(dimse, "HostEdit", QStringLiteral("pacs.example.org"));
    dimseRows->addRow(QStringLiteral("&Host:"), HostEdit);
    PortBox = Port(dimse, "PortBox", 1);
    dimseRows->addRow(QStringLiteral("P&ort:"), PortBox);
    CallingAetEdit = Edit(dimse, "CallingAetEdit");
    CallingAetEdit->setMaxLength(16);
    dimseRows->addRow(QStringLiteral("&Our AE title:"), CallingAetEdit);
    StorePortBox = Port(dimse, "StorePortBox", 0);
    // Qt shows this text in place of the box's minimum, which is why the range starts at 0.
    StorePortBox->setSpecialValueText(QStringLiteral("none (C-GET only)"));
    StorePortBox->setToolTip(
        QStringLiteral("The port our storage service listens on when the archive only sends by C-MOVE;\n"
                       "the archive must know our AE title with this host and port."));
    dimseRows->addRow(QStringLiteral("&Storage port:"), StorePortBox);
    fPages->addWidget(dimse);
    rows->addWidget(fPages);

    ProblemLabel = new QLabel(this);
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setWordWrap(true);
    ProblemLabel->setStyleSheet(QStringLiteral("color: #b00020;"));
    ProblemLabel->hide();
    rows->addWidget(ProblemLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    rows->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TArchiveEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TArchiveEditDialog::reject);

    NameEdit->setText(Q(server.Name));
    KindBox->setCurrentIndex(server.Kind == TArchiveServer::TKind::Dimse ? 1 : 0);
    UrlEdit->setText(Q(server.BaseUrl));
    AuthBox->setCurrentIndex(static_cast<int>(server.Auth));
    UserEdit->setText(Q(server.User));
    CalledAetEdit->setText(Q(server.CalledAet));
    HostEdit->setText(Q(server.Host));
    // A port of 0 is shown as 104, the registered DICOM port; passed on as it is, the box's range
    // would turn it into 1.
    PortBox->setValue(server.Port ? server.Port : 104);
    CallingAetEdit->setText(Q(server.CallingAet));
    StorePortBox->setValue(server.StorePort);
    // Connected after the boxes are filled, so filling them runs no handler. The direct calls
    // below set the first state, whatever the indices turned out to be.
    connect(KindBox, &QComboBox::currentIndexChanged, this, [this] { KindChange(); });
    connect(AuthBox, &QComboBox::currentIndexChanged, this, [this] { AuthChange(); });
    KindChange();
    AuthChange();
    setMinimumWidth(480);
}

void TArchiveEditDialog::KindChange() { fPages->setCurrentIndex(KindBox->currentIndex()); }

// Disabling a field keeps its text, so going from Basic to None and back loses nothing typed;
// Server() leaves out what the chosen method does not use.
void TArchiveEditDialog::AuthChange()
{
    const auto auth = static_cast<TArchiveServer::TAuth>(AuthBox->currentIndex());
    UserEdit->setEnabled(auth == TArchiveServer::TAuth::Basic);
    fUserLabel->setEnabled(auth == TArchiveServer::TAuth::Basic);
    SecretEdit->setEnabled(auth != TArchiveServer::TAuth::None);
    fSecretLabel->setEnabled(auth != TArchiveServer::TAuth::None);
    fSecretLabel->setText(auth == TArchiveServer::TAuth::Bearer ? QStringLiteral("To&ken:")
                                                                : QStringLiteral("Pass&word:"));
    // With a secret kept already, an empty field means no change; without one, it means being
    // asked later.
    SecretEdit->setPlaceholderText(auth == TArchiveServer::TAuth::None ? QString()
                                       : fHasSecret                    ? QStringLiteral("(kept; type to change it)")
                                                    : QStringLiteral("(asked when needed if left empty)"));
}

// Copies the chosen protocol's fields only; the others keep TArchiveServer's defaults. A URL typed
// before switching to DIMSE therefore does not reach the result.
TArchiveServer TArchiveEditDialog::Server() const
{
    TArchiveServer s;
    s.Name = S(NameEdit);
    s.Kind = KindBox->currentIndex() == 1 ? TArchiveServer::TKind::Dimse : TArchiveServer::TKind::DicomWeb;
    if (s.Kind == TArchiveServer::TKind::DicomWeb) {
        s.BaseUrl = S(UrlEdit);
        s.Auth = static_cast<TArchiveServer::TAuth>(AuthBox->currentIndex());
        if (s.Auth == TArchiveServer::TAuth::Basic)
            s.User = S(UserEdit);
        if (s.Auth != TArchiveServer::TAuth::None)
            s.Secret = SecretEdit->text().toStdString(); // a password's blanks are its own
        // A base URL ending in "/dicom-web//" is cut to "/dicom-web". The test for empty comes
        // first because back() on an empty string is undefined.
        while (!s.BaseUrl.empty() && s.BaseUrl.back() == '/')
            s.BaseUrl.pop_back();
    } else {
        s.CalledAet = S(CalledAetEdit);
        s.Host = S(HostEdit);
        s.Port = static_cast<std::uint16_t>(PortBox->value());
        s.CallingAet = S(CallingAetEdit);
        s.StorePort = static_cast<std::uint16_t>(StorePortBox->value());
    }
    return s;
}

void TArchiveEditDialog::accept()
{
    // A URL with a user and password in it ("http://ann:pw@host/dicom-web") is taken apart into
    // the fields: the settings keep the URL, never the password in it.
    if (KindBox->currentIndex() == 0 && UrlEdit->text().contains(QLatin1Char('@'))) {
        try {
            const TArchiveServer parsed = TArchiveServer::Parse(S(UrlEdit));
            if (!parsed.User.empty()) {
                UrlEdit->setText(Q(parsed.BaseUrl));
                // Server() reads the user in Basic mode alone, so the mode has to be set along
                // with the field; a change of mode also enables both fields through AuthChange().
                AuthBox->setCurrentIndex(static_cast<int>(TArchiveServer::TAuth::Basic));
                UserEdit->setText(Q(parsed.User));
                if (!parsed.Secret.empty())
                    SecretEdit->setText(Q(parsed.Secret));
            }
        } catch (const archive::TArchiveError&) {
            // the rules below say what is wrong with it
        }
    }
    TArchiveServer s = Server();
    const bool unnamed = s.Name.empty(); // called by its address
    if (unnamed)
        s.Name = s.Display();
    // fId lets the rules tell the edited entry from the others, so that keeping its own name is no
    // clash. On a problem QDialog::accept() is not reached, and the fields stay open for
    // correction.
    const std::string problem = fList.Problem(s, fId);
    if (!problem.empty()) {
        ProblemLabel->setText(Q(problem));
        ProblemLabel->show();
        return;
    }
    // Written back only after the check: the caller reads Server() again and must get the name
    // that was checked, while a failed check leaves the field empty.
    if (unnamed)
        NameEdit->setText(Q(s.Name));
    QDialog::accept();
}

} // namespace calyxa
