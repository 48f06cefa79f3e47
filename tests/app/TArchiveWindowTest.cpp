// The archives in the window: the archives' settings (kept without their secrets), the editor of one
// archive, and the "Query Archive" window's form, which says what is wrong in words, starts no
// call for a search it cannot send, and closes on Esc.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "TArchiveEditDialog.h"
#include "TArchiveList.h"
#include "TArchiveLogin.h"
#include "TArchivesDialog.h"
#include "TQueryArchiveForm.h"
#include "TSecretStore.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace calyxa {

using archive::TArchiveServer;

class TArchiveWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> fForm;
    QStringList fPrompts;               // what the window asked a secret for
    std::optional<std::string> fAnswer; // what the user answers
    QStringList fExceptions;

    TForm1& Open()
    {
        fForm = std::make_unique<TForm1>();
        fForm->ShowMessage = [this](const QString& text) { fExceptions << text; };
        // The secrets of the session alone: a test never writes to a desktop's secret service.
        fForm->ArchiveSecrets = std::make_unique<archive::TSecretStore>(archive::TSecretStore::TBackend::MemoryOnly);
        fForm->ArchiveLogin = std::make_unique<archive::TArchiveLogin>(*fForm->ArchiveSecrets,
                                                                       [this](const std::string& p) {
                                                                           fPrompts << QString::fromStdString(p);
                                                                           return fAnswer;
                                                                       });
        fForm->show();
        if (!QTest::qWaitForWindowExposed(fForm.get()))
            qWarning("window not exposed");
        return *fForm;
    }

    static QByteArray SettingsFile()
    {
        QSettings().sync();
        QFile file(QSettings().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static std::string Keep(const TArchiveServer& server)
    {
        QSettings settings;
        archive::TArchiveList list;
        list.Load(settings);
        const std::string id = list.Add(server);
        list.Save(settings);
        return id;
    }

    static TArchiveServer Web(const char* name, const char* url, const char* user, const char* secret)
    {
        TArchiveServer s;
        s.Name = name;
        s.BaseUrl = url;
        s.Auth = *user ? TArchiveServer::TAuth::Basic : TArchiveServer::TAuth::None;
        s.User = user;
        s.Secret = secret;
        return s;
    }

private slots:
    void init()
    {
        QSettings().clear();
        fPrompts.clear();
        fAnswer = std::nullopt;
        fExceptions.clear();
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        fForm.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
    }

    void archivesAreKeptWithoutTheirSecrets()
    {
        TForm1& f = Open();
        TArchivesDialog d(*f.ArchiveLogin, &f);
        std::optional<TArchiveServer> edited = Web("Research PACS", "http://127.0.0.1:8042/dicom-web", "ann",
                                                   "Pw-Of-Ann-42");
        d.EditServer = [&](const std::string&, const TArchiveServer&, bool) { return edited; };
        d.show();
        QVERIFY(!d.EditBtn->isEnabled() && !d.TestBtn->isEnabled()); // nothing to edit or test yet
        QTest::mouseClick(d.AddBtn, Qt::LeftButton);
        QCOMPARE(d.ListBox->count(), 1);
        QVERIFY(d.ListBox->item(0)->text().contains(QStringLiteral("Research PACS")));
        QVERIFY(d.TestBtn->isEnabled());
        // Without a secret service the password lasts the session, and the dialog says so.
        QVERIFY2(d.OutcomeLabel->text().contains(QStringLiteral("kept until Calyxa closes")),
                 qPrintable(d.OutcomeLabel->text()));
        QByteArray file = SettingsFile();
        QVERIFY2(file.contains("Research PACS") && file.contains("ann"), file.constData());
        QVERIFY2(!file.contains("Pw-Of-Ann-42"), file.constData());
        const std::string id = d.CurrentId();
        QVERIFY(f.ArchiveLogin->HasSecret(id));

        // Edited with the password left empty: the one kept stays; the editor is told one is kept.
        bool toldKept = false;
        edited = Web("Research PACS 2", "http://127.0.0.1:8042/dicom-web", "ann", "");
        d.EditServer = [&](const std::string& editedId, const TArchiveServer& server, bool hasSecret) {
            toldKept = hasSecret && editedId == id && server.Name == "Research PACS";
            return edited;
        };
        QTest::mouseClick(d.EditBtn, Qt::LeftButton);
        QVERIFY(toldKept);
        QVERIFY(d.ListBox->item(0)->text().contains(QStringLiteral("Research PACS 2")));
        QCOMPARE(f.ArchiveLogin->Server(*d.Archives().Find(id))->Secret, std::string("Pw-Of-Ann-42"));
        QVERIFY(fPrompts.isEmpty());

        // A name taken twice is refused in words; a cancelled editor changes nothing.
        edited = Web("Research PACS 2", "http://other/dicom-web", "", "");
        QTest::mouseClick(d.AddBtn, Qt::LeftButton);
        QCOMPARE(d.ListBox->count(), 1);
        QVERIFY2(d.OutcomeLabel->text().contains(QStringLiteral("another archive is called")),
                 qPrintable(d.OutcomeLabel->text()));
        edited = std::nullopt;
        QTest::mouseClick(d.AddBtn, Qt::LeftButton);
        QCOMPARE(d.ListBox->count(), 1);

        // Removed: gone from the settings, and its secret with it.
        d.ConfirmRemove = [](const QString& name) { return name == QStringLiteral("Research PACS 2"); };
        QTest::mouseClick(d.RemoveBtn, Qt::LeftButton);
        QCOMPARE(d.ListBox->count(), 0);
        QVERIFY(!SettingsFile().contains("Research PACS"));
        QVERIFY(!f.ArchiveLogin->HasSecret(id));
        QVERIFY(fExceptions.isEmpty());
    }

    void theEditorChecksItsFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("auth");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::newRow("web") << 0 << "http://pacs:8042/dicom-web/" << 0 << ""
                             << ""
                             << "";
        QTest::newRow("no url") << 0 << "" << 0 << ""
                                << ""
                                << "URL: a DICOMweb service's URL starts with http";
        QTest::newRow("basic without user") << 0 << "https://pacs/dicom-web" << 1 << ""
                                            << ""
                                            << "User: basic authentication needs";
        QTest::newRow("bearer") << 0 << "https://pacs/dicom-web" << 2 << ""
                                << ""
                                << "";
        QTest::newRow("dimse") << 1 << "" << 0 << ""
                               << "pacs.example.org"
                               << "";
        QTest::newRow("dimse without host") << 1 << "" << 0 << ""
                                            << ""
                                            << "Host: name the archive's host";
    }

    void theEditorChecksItsFields()
    {
        QFETCH(int, kind);
        QFETCH(QString, url);
        QFETCH(int, auth);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(QString, problem);
        archive::TArchiveList list;
        TArchiveServer start;
        TArchiveEditDialog d(list, {}, start, false);
        d.show();
        d.NameEdit->setText(QStringLiteral("PACS"));
        d.KindBox->setCurrentIndex(kind);
        d.UrlEdit->setText(url);
        d.AuthBox->setCurrentIndex(auth);
        QCOMPARE(d.UserEdit->isEnabled(), auth == 1);
        QCOMPARE(d.SecretEdit->isEnabled(), auth != 0);
        d.UserEdit->setText(user);
        d.CalledAetEdit->setText(QStringLiteral("ORTHANC"));
        d.HostEdit->setText(host);
        d.PortBox->setValue(4242);
        d.accept();
        QCOMPARE(d.result() == QDialog::Accepted, problem.isEmpty());
        QCOMPARE(d.ProblemLabel->isVisible(), !problem.isEmpty());
        if (!problem.isEmpty())
            QVERIFY2(d.ProblemLabel->text().contains(problem), qPrintable(d.ProblemLabel->text()));
        else if (kind == 0)
            QVERIFY(d.Server().BaseUrl.back() != '/');
        else
            QCOMPARE(QString::fromStdString(d.Server().Display()), QStringLiteral("ORTHANC@pacs.example.org:4242"));
    }

    void theEditorTakesAPasswordOutOfTheUrl()
    {
        archive::TArchiveList list;
        TArchiveEditDialog d(list, {}, TArchiveServer{}, false);
        d.UrlEdit->setText(QStringLiteral("http://ann:p%40ss@127.0.0.1:8042/dicom-web"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const TArchiveServer s = d.Server();
        QCOMPARE(s.BaseUrl, std::string("http://127.0.0.1:8042/dicom-web"));
        QCOMPARE(s.Auth, TArchiveServer::TAuth::Basic);
        QCOMPARE(s.User, std::string("ann"));
        QCOMPARE(s.Secret, std::string("p@ss"));
        QCOMPARE(d.NameEdit->text(), QStringLiteral("http://127.0.0.1:8042/dicom-web")); // unnamed: its address
    }

    void theSearchFormSaysWhatIsWrongAndStartsNothing()
    {
        TForm1& f = Open();
        QTest::mouseClick(f.ArchiveBtn, Qt::LeftButton);
        TQueryArchiveForm* q = f.QueryArchive;
        QVERIFY(q && q->isVisible());
        // Without an archive there is nothing to search.
        QVERIFY(!q->SearchBtn->isEnabled());
        QVERIFY(q->StatusLabel->text().contains(QStringLiteral("No archive yet")));

        const std::string id = Keep(Web("Research", "http://127.0.0.1:9/dicom-web", "ann", ""));
        q->ReloadArchives();
        QVERIFY(q->SearchBtn->isEnabled());
        QVERIFY(q->StatusLabel->text().isEmpty());
        QCOMPARE(q->ArchiveBox->currentData().toString().toStdString(), id);

        struct Case {
            const char* from;
            const char* to;
            const char* modality;
            const char* message;
        };
        const Case cases[] = {
            {"2024-03-01", "2024-02-01", "", "Study date: the range starts after it ends (2024-03-01 to 2024-02-01)"},
            {"2024-02-30", "", "", "Study date from: \"2024-02-30\" is not a date"},
            {"", "01.02.2024", "", "Study date to: \"01.02.2024\" is not a date"},
            {"", "", "C T", "Modality: \"C T\" is not a modality"},
        };
        for (const Case& c : cases) {
            q->DateFromEdit->setText(QString::fromLatin1(c.from));
            q->DateToEdit->setText(QString::fromLatin1(c.to));
            q->ModalityBox->setCurrentText(QString::fromLatin1(c.modality));
            QTest::keyClick(q->DateToEdit, Qt::Key_Return); // Enter searches
            QVERIFY2(q->StatusLabel->text().contains(QString::fromUtf8(c.message)), qPrintable(q->StatusLabel->text()));
            QVERIFY(q->StatusLabel->styleSheet().contains(QStringLiteral("color")));
            QVERIFY(!q->Searching());
            QVERIFY(q->SearchBtn->isEnabled());
        }
        QVERIFY(fPrompts.isEmpty()); // nothing was sent, so nothing was asked

        // A password declined: nothing is searched, and the window says why.
        q->DateFromEdit->clear();
        q->DateToEdit->clear();
        q->ModalityBox->setCurrentText(QString());
        QTest::mouseClick(q->SearchBtn, Qt::LeftButton);
        QCOMPARE(fPrompts, QStringList{QStringLiteral("Password of ann for Research (http://127.0.0.1:9/dicom-web)")});
        QVERIFY(!q->Searching());
        QVERIFY2(q->StatusLabel->text().contains(QStringLiteral("Nothing searched: no password given for Research")),
                 qPrintable(q->StatusLabel->text()));
        QVERIFY(!q->RetrieveBtn->isEnabled()); // nothing found, nothing to retrieve
        QVERIFY(fExceptions.isEmpty());
        // The window is made once; the button shows it again.
        q->close();
        QTest::mouseClick(f.ArchiveBtn, Qt::LeftButton);
        QCOMPARE(f.QueryArchive, q);
        QVERIFY(q->isVisible());
    }

    // Esc closes the search window, and the next Esc the main one ("Exit"): the key that ends every
    // other window of the program must not be swallowed by this one.
    void escClosesTheSearchWindowAndThenTheProgram()
    {
        TForm1& f = Open();
        QTest::mouseClick(f.ArchiveBtn, Qt::LeftButton);
        TQueryArchiveForm* q = f.QueryArchive;
        QVERIFY(q && q->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(q));
        QTest::keyClick(q->PatientNameEdit, Qt::Key_Escape);
        QVERIFY(!q->isVisible());
        QVERIFY(f.isVisible());
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_Escape);
        QTRY_VERIFY(!f.isVisible());
        QVERIFY(fExceptions.isEmpty());
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TArchiveWindowTest)

#include "TArchiveWindowTest.moc"
