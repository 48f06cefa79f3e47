// The "Query Archive" window against a real Orthanc (tests/support/OrthancServer.h): a search finds
// the studies loaded into it, a study's series are listed when it is opened, a retrieval puts whole
// files into the cache and the main window shows them, the first of a long series before the rest has
// arrived, also when the retrieval is cancelled then; a wrong password is said in words and the window
// goes on working.
#include "StudyFiles.h"
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "OrthancServer.h"
#include "WaitShown.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TArchiveList.h"
#include "TArchiveLogin.h"
#include "TArchivesDialog.h"
#include "TQueryArchiveForm.h"
#include "TSecretStore.h"
#include "TThumbGrid.h"
#include "TSeriesTree.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace calyxa {

namespace fs = std::filesystem;
using archive::TArchiveServer;

class TArchiveOrthancWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TOrthancServer> fServer;
    std::unique_ptr<TForm1> fForm;
    std::unique_ptr<test::ScanTree> fCache; // the retrieval cache of the test
    QStringList fPrompts;
    std::optional<std::string> fAnswer;
    QStringList fMessages;

    static constexpr int kWaitMs = 60000; // a loaded build machine

    TForm1& Open()
    {
        fForm = std::make_unique<TForm1>();
        fForm->ShowMessage = [this](const QString& text) { fMessages << text; };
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

    // The query window with the test's Orthanc as its only archive.
    TQueryArchiveForm& Query(TArchiveServer::TKind kind = TArchiveServer::TKind::DicomWeb)
    {
        TArchiveServer s;
        s.Kind = kind;
        s.Name = "Test Orthanc";
        if (kind == TArchiveServer::TKind::DicomWeb) {
            s.BaseUrl = fServer->DicomWebUrl();
            s.Auth = TArchiveServer::TAuth::Basic;
            s.User = fServer->User();
        } else {
            s = TArchiveServer::Parse(fServer->DimsePeer());
            s.Name = "Test Orthanc";
        }
        QSettings settings;
        archive::TArchiveList list;
        list.Load(settings);
        const std::string id = list.Add(s);
        list.Save(settings);
        TQueryArchiveForm* q = fForm->ShowQueryArchive();
        q->CacheRoot = fCache->Root() / "cache";
        q->ReloadArchives();
        q->ChooseArchive(id);
        return *q;
    }

    static bool Search(TQueryArchiveForm& q)
    {
        QTest::mouseClick(q.SearchBtn, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !q.Searching(); }, kWaitMs);
    }

    // The long series loaded into the server: enough instances that the first is shown well before
    // the last arrives.
    static constexpr int kLongSeries = 120;
    static constexpr const char* kLongStudy = "1.2.826.0.1.3680043.10.1045.9";

    // What the main window was asked to do while a retrieval ran, in order: "shown" (the first file,
    // and whether the retrieval was still running then) and "done" (the folder opened, with the file
    // kept on screen).
    struct TEvents {
        QStringList Order;
        fs::path Shown;
        bool RetrievingWhenShown = false;
        fs::path Keep;
    };

    // Watches the calls the query window makes to the main window (which still does them).
    static void Watch(TQueryArchiveForm& q, TEvents& events)
    {
        q.ShowFile = [&q, &events, show = q.ShowFile](const fs::path& file) {
            events.Order << QStringLiteral("shown");
            events.Shown = file;
            events.RetrievingWhenShown = q.Retrieving();
            show(file);
        };
        q.OpenFolder = [&events, open = q.OpenFolder](const fs::path& folder, const fs::path& keep) {
            events.Order << QStringLiteral("done");
            events.Keep = keep;
            open(folder, keep);
        };
    }

    // Searches for the long series' patient and starts retrieving its study.
    bool RetrieveLongStudy(TQueryArchiveForm& q)
    {
        q.PatientNameEdit->setText(QStringLiteral("FIRST*"));
        if (!Search(q))
            return false;
        QTreeWidgetItem* study = q.StudyItem(kLongStudy);
        if (!study) {
            qWarning("%s", qPrintable(q.StatusLabel->text()));
            return false;
        }
        study->setSelected(true);
        QTest::mouseClick(q.RetrieveBtn, Qt::LeftButton);
        return q.Retrieving();
    }

private slots:
    void initTestCase()
    {
        test::TOrthancServer::TOptions options;
        options.Peers.push_back({"calyxa", TArchiveServer().CallingAet, 104}); // C-GET comes back on our association
        fServer = std::make_unique<test::TOrthancServer>(options);
        if (!fServer->Started())
            QFAIL(("the test's Orthanc server did not start: " + fServer->Why()).c_str());
        for (const char* file : {"dicom/real/CT_small.dcm", "dicom/real/MR_small.dcm"}) {
            std::string why;
            QVERIFY2(fServer->Upload(fs::path(CALYXA_TESTDATA) / file, &why), why.c_str());
        }
        for (int n = 1; n <= kLongSeries; ++n) {
            test::StudyFile i = test::ArchiveFile();
            i.Patient = "FIRST^PICTURE";
            i.PatientID = "FP1";
            i.StudyUID = kLongStudy;
            i.SeriesUID = i.StudyUID + ".1";
            i.SopUID = i.SeriesUID + "." + std::to_string(n);
            i.Instance = std::to_string(n);
            i.Size = 256;
            const test::THttpReply reply = fServer->Rest("POST", "/instances", test::StudyFileBytes(i));
            QVERIFY2(reply.Status == 200, reply.Body.c_str());
        }
    }

    void cleanupTestCase() { fServer.reset(); }

    void init()
    {
        QSettings().clear();
        fPrompts.clear();
        fMessages.clear();
        fAnswer = fServer->Password();
        fCache = std::make_unique<test::ScanTree>();
        CalyxaApplication::ShowException = [this](const QString& m) { fMessages << m; };
    }

    void cleanup()
    {
        fForm.reset();
        fCache.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
    }

    void searchListRetrieveAndOpen()
    {
        TForm1& f = Open();
        TQueryArchiveForm& q = Query();
        q.PatientNameEdit->setText(QStringLiteral("Compressed*CT*"));
        QVERIFY(Search(q));
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(QLatin1Char('\n'))));
        QVERIFY2(q.StatusLabel->text().contains(QStringLiteral("1 study of 1 patient found in Test Orthanc")),
                 qPrintable(q.StatusLabel->text()));
        QCOMPARE(fPrompts.size(), 1); // the password, asked once
        QCOMPARE(q.ResultsTree->topLevelItemCount(), 1);
        QTreeWidgetItem* patient = q.ResultsTree->topLevelItem(0);
        QVERIFY2(patient->text(0).contains(QStringLiteral("CompressedSamples, CT1")), qPrintable(patient->text(0)));
        const std::string studyUid = "1.3.6.1.4.1.5962.1.2.1.20040119072730.12322";
        QTreeWidgetItem* study = q.StudyItem(studyUid);
        QVERIFY(study);
        QCOMPARE(study->text(0), QStringLiteral("2004-01-19"));
        QCOMPARE(study->text(TQueryArchiveForm::ColModality), QStringLiteral("CT"));
        QCOMPARE(study->text(TQueryArchiveForm::ColInstances), QStringLiteral("1"));

        // Opened, the study lists its series.
        q.ResultsTree->expandItem(study);
        QVERIFY(QTest::qWaitFor([&] { return q.Results().Series(studyUid) != nullptr; }, kWaitMs));
        QCOMPARE(study->childCount(), 1);
        QCOMPARE(study->child(0)->text(TQueryArchiveForm::ColModality), QStringLiteral("CT"));
        QCOMPARE(study->child(0)->text(TQueryArchiveForm::ColInstances), QStringLiteral("1"));

        // Retrieved: whole files in the cache, and the main window shows them.
        study->setSelected(true);
        QVERIFY(q.RetrieveBtn->isEnabled());
        QTest::mouseClick(q.RetrieveBtn, Qt::LeftButton);
        QVERIFY(q.Retrieving());
        QVERIFY(q.CancelBtn->isEnabled() && q.RetrieveBar->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !q.Retrieving(); }, kWaitMs));
        QVERIFY2(q.StatusLabel->text().contains(QStringLiteral("Retrieved 1 instance from Test Orthanc")),
                 qPrintable(q.StatusLabel->text()));
        const fs::path studyFolder = q.CacheRoot / studyUid;
        QVERIFY(QTest::qWaitFor([&] { return f.Directory == studyFolder; }, kWaitMs));
        QCOMPARE(f.DicomFiles.size(), size_t(1));
        QCOMPARE(f.DicomFiles[0].parent_path().parent_path(), studyFolder);
        QVERIFY(fs::file_size(f.DicomFiles[0]) > 1000);
        QVERIFY(test::WaitShown(f));
        QVERIFY(!f.ShownFile.empty());
        QCOMPARE(f.Directory, studyFolder);
        QCOMPARE(f.SeriesTree->SeriesRowCount(), 1);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(QLatin1Char('\n'))));
        QCOMPARE(fPrompts.size(), 1);

        // Its series again: nothing is fetched twice, and the study opens again.
        f.OpenPath(fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm");
        QVERIFY(f.Directory != studyFolder);
        study->setSelected(false);
        study->child(0)->setSelected(true);
        QTest::mouseClick(q.RetrieveBtn, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !q.Retrieving(); }, kWaitMs));
        QVERIFY2(q.StatusLabel->text().contains(QStringLiteral("in the cache already")),
                 qPrintable(q.StatusLabel->text()));
        QVERIFY(QTest::qWaitFor([&] { return f.Directory == studyFolder; }, kWaitMs));
        QCOMPARE(f.DicomFiles.size(), size_t(1));
    }

    void aWrongPasswordIsSaidAndTheWindowGoesOn()
    {
        Open();
        TQueryArchiveForm& q = Query();
        fAnswer = "not-the-password";
        QVERIFY(Search(q));
        const QString said = q.StatusLabel->text();
        QVERIFY2(said.contains(QStringLiteral("Searching Test Orthanc failed")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Check the archive's user, password")), qPrintable(said));
        QVERIFY(q.StatusLabel->styleSheet().contains(QStringLiteral("color")));
        QCOMPARE(q.ResultsTree->topLevelItemCount(), 0);
        QVERIFY(q.SearchBtn->isEnabled());
        // Asked again, the right password finds both studies.
        fAnswer = fServer->Password();
        QVERIFY(Search(q));
        QCOMPARE(fPrompts.size(), 2);
        QVERIFY2(q.StatusLabel->text().contains(QStringLiteral("3 studies of 3 patients")),
                 qPrintable(q.StatusLabel->text()));
        QVERIFY(fMessages.isEmpty());
    }

    void theFirstPictureIsShownBeforeTheSeriesHasArrived_data()
    {
        QTest::addColumn<bool>("dimse");
        QTest::newRow("WADO-RS") << false;
        QTest::newRow("C-GET") << true;
    }

    void theFirstPictureIsShownBeforeTheSeriesHasArrived()
    {
        QFETCH(bool, dimse);
        TForm1& f = Open();
        TQueryArchiveForm& q = Query(dimse ? TArchiveServer::TKind::Dimse : TArchiveServer::TKind::DicomWeb);
        TEvents events;
        Watch(q, events);
        QVERIFY(RetrieveLongStudy(q));

        // The first file, whole, is on screen while the rest arrive: its picture, its name, its tags.
        QVERIFY(QTest::qWaitFor([&] { return !events.Order.isEmpty(); }, kWaitMs));
        QCOMPARE(events.Order, QStringList{QStringLiteral("shown")});
        QVERIFY(events.RetrievingWhenShown);
        QVERIFY(fs::is_regular_file(events.Shown));
        QCOMPARE(events.Shown.parent_path().parent_path(), q.CacheRoot / kLongStudy);
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.ShownFile, events.Shown);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(events.Shown));

        // The whole study then opens in the series view with that picture still shown.
        QVERIFY(QTest::qWaitFor([&] { return !q.Retrieving(); }, kWaitMs));
        QVERIFY2(q.StatusLabel->text().contains(QStringLiteral("Retrieved 120 instances from Test Orthanc")),
                 qPrintable(q.StatusLabel->text()));
        QVERIFY(QTest::qWaitFor([&] { return events.Order.size() == 2; }, kWaitMs));
        QCOMPARE(events.Order, (QStringList{QStringLiteral("shown"), QStringLiteral("done")}));
        QCOMPARE(events.Keep, events.Shown);
        QVERIFY(QTest::qWaitFor([&] { return f.DicomFiles.size() == size_t(kLongSeries); }, kWaitMs));
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.Directory, q.CacheRoot / kLongStudy);
        QCOMPARE(f.SeriesTree->SeriesRowCount(), 1);
        QCOMPARE(f.ItemPath(f.viewMain->IdxItem), events.Shown);
        QCOMPARE(f.ShownFile, events.Shown);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(QLatin1Char('\n'))));
    }

    void aCancelAfterTheFirstPictureShowsWhatArrived()
    {
        TForm1& f = Open();
        TQueryArchiveForm& q = Query();
        TEvents events;
        Watch(q, events);
        QVERIFY(RetrieveLongStudy(q));
        QVERIFY(QTest::qWaitFor([&] { return !events.Order.isEmpty(); }, kWaitMs));
        QVERIFY(q.CancelBtn->isEnabled());
        QTest::mouseClick(q.CancelBtn, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !q.Retrieving(); }, kWaitMs));

        // Said in words; what arrived is whole in the cache and opened, the first picture still shown.
        const QString said = q.StatusLabel->text();
        QVERIFY2(said.contains(QStringLiteral("Retrieval from Test Orthanc cancelled; what arrived (")),
                 qPrintable(said));
        QVERIFY(q.StatusLabel->styleSheet().isEmpty()); // not an error
        QVERIFY(q.RetrieveBtn->isEnabled() && !q.CancelBtn->isEnabled() && !q.RetrieveBar->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return events.Order.size() == 2; }, kWaitMs));
        QCOMPARE(events.Keep, events.Shown);
        QVERIFY(QTest::qWaitFor([&] { return f.Directory == q.CacheRoot / kLongStudy; }, kWaitMs));
        QVERIFY(test::WaitShown(f));
        QVERIFY(!f.DicomFiles.empty() && f.DicomFiles.size() < size_t(kLongSeries));
        for (const fs::path& file : f.DicomFiles)
            QVERIFY(fs::file_size(file) > 256 * 256);
        QCOMPARE(f.ShownFile, events.Shown);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(QLatin1Char('\n'))));

        // Retrieved again, the rest arrives and the whole series opens.
        events = {};
        QTest::mouseClick(q.RetrieveBtn, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !q.Retrieving(); }, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return f.DicomFiles.size() == size_t(kLongSeries); }, kWaitMs));
        QVERIFY(test::WaitShown(f));
    }

    void theArchivesTestSaysWhatHappened()
    {
        Open();
        Query();
        TArchivesDialog d(*fForm->ArchiveLogin, fForm.get());
        d.show();
        QCOMPARE(d.ListBox->count(), 1);
        QTest::mouseClick(d.TestBtn, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !d.Testing() && d.TestBtn->isEnabled(); }, kWaitMs));
        QVERIFY2(d.OutcomeLabel->text().startsWith(QStringLiteral("Test Orthanc: ")),
                 qPrintable(d.OutcomeLabel->text()));
        QVERIFY(d.OutcomeLabel->styleSheet().isEmpty()); // not an error
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TArchiveOrthancWindowTest)

#include "TArchiveOrthancWindowTest.moc"
