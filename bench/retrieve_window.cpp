// A retrieval through the real window (offscreen): the Query Archive window searches the archive, the
// study is chosen and "Retrieve and Open" clicked; timed from the click to
//   first: the first instance's picture shown in the main window's view,
//   whole:  the retrieval ended (the Query window says so),
//   opened: the study scanned and shown in the series view, its 300 files listed, the picture read.
// Each run retrieves into a fresh cache folder; the settings go to a scratch folder.
//   retrieve_window dicomweb URL USER PASSWORD STUDY_UID RUNS
//   retrieve_window dimse AET@host:port STUDY_UID RUNS
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "TArchiveList.h"
#include "TArchiveLogin.h"
#include "TArchiveServer.h"
#include "TQueryArchiveForm.h"
#include "TImageStack.h"
#include "TSecretStore.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace calyxa;
namespace fs = std::filesystem;

namespace {

// Turns the event loop until done() or the deadline; false at the deadline.
bool Until(const std::function<bool()>& done, int ms = 300000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct TTimes {
    double First = 0, Whole = 0, Opened = 0;
};

void Print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (const double x : v)
        sum += x;
    std::printf("  %-7s mean %7.3f s   median %7.3f s   min %7.3f s   max %7.3f s\n", what,
                sum / static_cast<double>(v.size()), v[v.size() / 2], v.front(), v.back());
}

// The archive of the command line, added to the settings' list as "Bench"; its id.
std::string AddArchive(bool web, char** argv)
{
    archive::TArchiveServer server;
    if (web) {
        server.Kind = archive::TArchiveServer::TKind::DicomWeb;
        server.BaseUrl = argv[2];
        server.Auth = archive::TArchiveServer::TAuth::Basic;
        server.User = argv[3];
    } else {
        server = archive::TArchiveServer::Parse(argv[2]);
    }
    server.Name = "Bench";
    QSettings settings;
    archive::TArchiveList list;
    list.Load(settings);
    const std::string id = list.Add(server);
    list.Save(settings);
    return id;
}

// Searches the archive in the Query window; false, said, when the study is not among the studies found.
bool FindStudy(TQueryArchiveForm& q, const std::string& id, const std::string& study)
{
    q.ReloadArchives();
    q.ChooseArchive(id);
    QTest::mouseClick(q.SearchBtn, Qt::LeftButton);
    if (!Until([&] { return !q.Searching(); }) || !q.StudyItem(study)) {
        std::fprintf(stderr, "the search did not find study %s: %s\n", study.c_str(),
                     qPrintable(q.StatusLabel->text()));
        return false;
    }
    return true;
}

// One retrieval of the study into a fresh cache folder, timed from the click on "Retrieve and Open";
// nothing when a stage does not come.
std::optional<TTimes> TimeRetrieval(TForm1& f, TQueryArchiveForm& q, const std::string& study)
{
    f.OpenPath(fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm"); // another picture on screen first
    if (!Until([&] { return !f.ShownFile.empty(); }))
        return std::nullopt;
    q.ResultsTree->clearSelection();
    q.StudyItem(study)->setSelected(true);
    QElapsedTimer clock;
    TTimes t;
    const auto inCache = [&] { return f.ShownFile.native().rfind(q.CacheRoot.native(), 0) == 0; };
    clock.start();
    QTest::mouseClick(q.RetrieveBtn, Qt::LeftButton);
    if (!Until(inCache))
        return std::nullopt;
    t.First = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!Until([&] { return !q.Retrieving(); }))
        return std::nullopt;
    t.Whole = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const fs::path first = f.ShownFile;
    if (!Until([&] { return f.DicomFiles.size() >= 300 && f.ShownFile == first && f.Stack->Settled(); }))
        return std::nullopt;
    t.Opened = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return t;
}

void PrintTimes(const std::vector<TTimes>& times, bool web, int runs)
{
    std::printf("%s, %d runs:\n", web ? "WADO-RS" : "C-GET", runs);
    const auto column = [&](double TTimes::*m) {
        std::vector<double> v;
        for (const TTimes& t : times)
            v.push_back(t.*m);
        return v;
    };
    Print("first", column(&TTimes::First));
    Print("whole", column(&TTimes::Whole));
    Print("opened", column(&TTimes::Opened));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    if (!((kind == "dicomweb" && argc == 7) || (kind == "dimse" && argc == 5))) {
        std::fprintf(stderr,
                     "usage: retrieve_window dicomweb URL USER PASSWORD STUDY_UID RUNS\n"
                     "       retrieve_window dimse AET@host:port STUDY_UID RUNS\n");
        return 2;
    }
    const bool web = kind == "dicomweb";
    const std::string study = argv[web ? 5 : 3];
    const int runs = std::max(1, std::atoi(argv[web ? 6 : 4]));
    const std::string password = web ? argv[4] : "";
    char scratch[] = "/tmp/calyxa-retrieve-window-XXXXXX";
    if (!::mkdtemp(scratch))
        return 1;
    const fs::path work = scratch;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((work / "config").native()));
    CalyxaApplication app(argc, argv);
    const std::string id = AddArchive(web, argv);

    TForm1 f;
    f.ShowMessage = [](const QString& m) { std::fprintf(stderr, "message: %s\n", qPrintable(m)); };
    f.ArchiveSecrets = std::make_unique<archive::TSecretStore>(archive::TSecretStore::TBackend::MemoryOnly);
    f.ArchiveLogin = std::make_unique<archive::TArchiveLogin>(
        *f.ArchiveSecrets, [&](const std::string&) -> std::optional<std::string> { return password; });
    f.show();
    if (!QTest::qWaitForWindowExposed(&f))
        return 1;
    TQueryArchiveForm& q = *f.ShowQueryArchive();
    if (!FindStudy(q, id, study))
        return 1;

    std::vector<TTimes> times;
    for (int run = 0; run < runs; ++run) {
        q.CacheRoot = work / ("cache" + std::to_string(run));
        const std::optional<TTimes> t = TimeRetrieval(f, q, study);
        if (!t)
            return 1;
        std::printf("run %d: first picture %.3f s, whole series %.3f s, opened %.3f s (%zu files; %s)\n", run + 1,
                    t->First, t->Whole, t->Opened, f.DicomFiles.size(), qPrintable(q.StatusLabel->text()));
        std::fflush(stdout);
        times.push_back(*t);
        fs::remove_all(q.CacheRoot);
    }
    PrintTimes(times, web, runs);
    fs::remove_all(work);
    return 0;
}
