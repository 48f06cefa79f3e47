// The DICOMweb client against a real Orthanc (its DICOMweb plugin, authentication on): searches by
// each field, the series of a study, retrievals that equal the files loaded byte for byte, a second
// retrieval that fetches nothing, a cancel that leaves whole files only, and a wrong password.
#include "StudyFiles.h"
#include "OrthancServer.h"
#include "TArchiveError.h"
#include "TDicomWebClient.h"
#include "TRetrieveCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace calyxa::archive {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFile;
using test::StudyFile;
using test::TOrthancServer;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files below a folder, by their path relative to it, with their bytes (the cache's own
// folders and marks left out).
std::map<std::string, std::string> FilesBelow(const fs::path& root)
{
    // A root that does not exist gives an empty map, where the directory iterator would throw. The
    // relative paths have the same form as the keys of Loaded, so the two maps compare directly.
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".dcm")
            out[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return out;
}

// The tests share one server, which they only search and retrieve from, and each gets a new, empty
// cache folder. They therefore do not depend on the order they run in.
class DicomWebOrthanc : public ::testing::Test {
protected:
    // SetUpTestSuite sets the series and instance UIDs of the generated files but not the study
    // UID, so this must be the one that ArchiveFile() carries.
    static constexpr const char* kStudy = "1.2.826.0.1.3680043.10.1045.1";
    static constexpr const char* kSeriesA = "1.2.826.0.1.3680043.10.1045.1.1";
    static constexpr const char* kSeriesB = "1.2.826.0.1.3680043.10.1045.1.2";
    static constexpr const char* kCtStudy = "1.3.6.1.4.1.5962.1.2.1.20040119072730.12322";
    static constexpr const char* kRleStudy = "1.2.826.0.1.3680043.8.498.12406831542731051035295345080039845114";

    // One server for the suite: loaded once with the generated study (two series of three and two
    // instances) and three real files (a CT, an MR and an RLE-compressed picture, studies of other
    // patients).
    static void SetUpTestSuite()
    {
        Server = new TOrthancServer();
        // A server that did not start is not reported here: SetUp fails each test with the reason
        // from Why().
        if (!Server->Started())
            return;
        for (int i = 0; i < 5; ++i) {
            StudyFile f = ArchiveFile();
            // Files 0 to 2 go to series A, files 3 and 4 to series B. Instance numbers run on
            // across both, so i = 3 becomes instance 4 of series B with the UID kSeriesB + ".4".
            const bool b = i >= 3;
            f.SeriesUID = b ? kSeriesB : kSeriesA;
            f.SeriesNumber = b ? "2" : "1";
            f.SeriesDescription = b ? "CORONAL" : "AXIAL";
            f.Instance = std::to_string(i + 1);
            f.SopUID = f.SeriesUID + "." + f.Instance;
            const std::string bytes = StudyFileBytes(f);
            const test::THttpReply reply = Server->Rest("POST", "/instances", bytes);
            // The refusal is kept as text, and SetUp turns it into a failure of every test, since
            // searches on a partly loaded server would give misleading results.
            if (reply.Status != 200)
                Failed = "Orthanc refused a generated file: " + reply.Body;
            // The key follows the cache's layout, study/series/instance.dcm, so that a retrieved
            // tree can be compared with Loaded as a whole, names and bytes at once.
            Loaded[std::string(kStudy) + "/" + f.SeriesUID + "/" + f.SopUID + ".dcm"] = bytes;
        }
        for (const char* name : {"CT_small.dcm", "MR_small.dcm", "SC_rgb_rle.dcm"}) {
            std::string why;
            if (!Server->Upload(fs::path(CALYXA_TESTDATA) / "dicom/real" / name, &why))
                Failed = why;
        }
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }

    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs against a server that is
        // down or partly loaded. TearDown still runs, and removing an empty Root does nothing.
        ASSERT_TRUE(Server->Started()) << Server->Why();
        ASSERT_EQ(Failed, "");
        // mkdtemp writes the folder's name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/calyxa-web-cache-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Root = pattern;
    }
    void TearDown() override
    {
        // The error_code form does not throw on a file system error, so a failed cleanup does not
        // fail the test.
        std::error_code ec;
        fs::remove_all(Root, ec);
    }

    // The default argument is evaluated at each call, when Server already exists. Tests that want
    // a refusal pass another password.
    static TArchiveServer Archive(const std::string& password = Server->Password())
    {
        // User and password are set as fields and not written into the URL, so they need no
        // percent encoding.
        TArchiveServer s = TArchiveServer::Parse(Server->DicomWebUrl());
        s.Auth = TArchiveServer::TAuth::Basic;
        s.User = Server->User();
        s.Secret = password;
        return s;
    }

    // A set makes the comparison independent of the order in which the server lists its studies.
    static std::set<std::string> StudyUids(const std::vector<TStudyRecord>& studies)
    {
        std::set<std::string> out;
        for (const TStudyRecord& s : studies)
            out.insert(s.StudyInstanceUID);
        return out;
    }

    inline static TOrthancServer* Server = nullptr;
    inline static std::string Failed;
    inline static std::map<std::string, std::string> Loaded; // the generated files by their cache path
    fs::path Root;
};

TEST_F(DicomWebOrthanc, EchoAndEachSearchField)
{
    TDicomWebClient client(Archive());
    EXPECT_NE(client.Echo().find(Server->DicomWebUrl()), std::string::npos);

    const std::string mr = "1.3.6.1.4.1.5962.1.2.4.20040826185059.5457";
    // Fields left out of a query do not restrict it, so the first row finds all four loaded
    // studies. Both ends of a date range count: 20240102 to 20240102 finds the study of that day.
    // Fields are combined with "and": GEN1 has a CT study, so GEN1 together with MR finds nothing.
    const struct {
        const char* Name;
        TStudyQuery Query;
        std::set<std::string> Studies;
    } cases[] = {
        {"everything", {}, {kStudy, kCtStudy, mr, kRleStudy}},
        {"name with a wildcard", {.PatientName = "DOE*"}, {kStudy}},
        {"name with an inner wildcard, in other letter case", {.PatientName = "compressed*ct1"}, {kCtStudy}},
        {"name matching none", {.PatientName = "NOBODY*"}, {}},
        {"patient ID", {.PatientID = "4MR1"}, {mr}},
        {"date range", {.StudyDateFrom = "20040101", .StudyDateTo = "20041231"}, {kCtStudy, mr}},
        {"from a date on", {.StudyDateFrom = "20040601"}, {kStudy, mr, kRleStudy}},
        {"up to a date", {.StudyDateTo = "20040601"}, {kCtStudy}},
        {"one day", {.StudyDateFrom = "20240102", .StudyDateTo = "20240102"}, {kStudy}},
        {"modality", {.Modality = "MR"}, {mr}},
        {"accession number", {.AccessionNumber = "ACC42"}, {kStudy}},
        {"fields together", {.PatientID = "GEN1", .Modality = "MR"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(StudyUids(client.FindStudies(c.Query)), c.Studies);
    }
    // The same query without a limit finds four studies, so the single result comes from Limit.
    EXPECT_EQ(client.FindStudies({.Limit = 1}).size(), 1u);

    const auto found = client.FindStudies({.PatientID = "GEN1"});
    ASSERT_EQ(found.size(), 1u);
    const TStudyRecord& s = found[0];
    EXPECT_EQ(s.PatientName, "DOE^JANE");
    EXPECT_EQ(s.PatientID, "GEN1");
    EXPECT_EQ(s.StudyDate, "20240102");
    EXPECT_EQ(s.StudyDescription, "CHEST");
    EXPECT_EQ(s.AccessionNumber, "ACC42");
    EXPECT_EQ(s.ModalitiesInStudy, "CT");
    // The counts are those of the loading loop: two series, with 3 + 2 = 5 instances.
    EXPECT_EQ(s.NumberOfStudyRelatedSeries, 2);
    EXPECT_EQ(s.NumberOfStudyRelatedInstances, 5);
}

TEST_F(DicomWebOrthanc, SeriesOfAStudy)
{
    TDicomWebClient client(Archive());
    auto series = client.FindSeries(kStudy);
    ASSERT_EQ(series.size(), 2u);
    // The order of the answer is not relied on; sorting by number puts AXIAL (1) before CORONAL
    // (2).
    std::sort(series.begin(), series.end(),
              [](const TSeriesRecord& a, const TSeriesRecord& b) { return a.SeriesNumber < b.SeriesNumber; });
    EXPECT_EQ(series[0].SeriesInstanceUID, kSeriesA);
    EXPECT_EQ(series[0].SeriesDescription, "AXIAL");
    EXPECT_EQ(series[0].Modality, "CT");
    EXPECT_EQ(series[0].NumberOfSeriesRelatedInstances, 3);
    EXPECT_EQ(series[1].SeriesInstanceUID, kSeriesB);
    EXPECT_EQ(series[1].NumberOfSeriesRelatedInstances, 2);
    // A search for the series of an unknown study gives an empty list, whereas Retrieve throws a
    // Usage error for the same UID.
    EXPECT_TRUE(client.FindSeries("1.2.3.4.5.6.7").empty());
}

TEST_F(DicomWebOrthanc, RetrievesAStudyOnceAndOnlyWhatIsMissing)
{
    TDicomWebClient client(Archive());
    TRetrieveCache cache(Root, 0);
    std::vector<std::pair<int, int>> progress;
    TRetrieveControl control;
    control.Progress = [&](int done, int expected) { progress.emplace_back(done, expected); };

    // The empty series UID asks for the whole study. The result counts the files fetched by this
    // call, not those in the cache: 5 here, then 0, then 1 as the cache changes.
    EXPECT_EQ(client.Retrieve(kStudy, "", cache, control), 5);
    EXPECT_EQ(FilesBelow(Root), Loaded);
    ASSERT_FALSE(progress.empty());
    // The first report already carries the total, so a progress bar has its range before a file is
    // done.
    EXPECT_EQ(progress.front(), std::make_pair(0, 5));
    EXPECT_EQ(progress.back(), std::make_pair(5, 5));

    // Everything is there: nothing is fetched.
    EXPECT_EQ(client.Retrieve(kStudy, "", cache, {}), 0);
    EXPECT_EQ(FilesBelow(Root), Loaded);

    // One instance gone: that one alone.
    const std::string gone = std::string(kSeriesA) + ".2";
    // The file is deleted without telling the cache object, which stays in use. What is missing
    // must therefore be found on disk and not from a memory of earlier retrievals.
    fs::remove(cache.SeriesFolder(kStudy, kSeriesA) / (gone + ".dcm"));
    EXPECT_EQ(client.Retrieve(kStudy, "", cache, {}), 1);
    EXPECT_EQ(FilesBelow(Root), Loaded);

    // Real files: the ones Orthanc stored, byte for byte, a compressed one not transcoded.
    for (const auto& [study, name] : {std::pair{kCtStudy, "CT_small.dcm"}, std::pair{kRleStudy, "SC_rgb_rle.dcm"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client.Retrieve(study, "", cache, {}), 1);
        // Only this study's folder is read, because Root still holds the five generated files.
        const auto files = FilesBelow(cache.StudyFolder(study));
        ASSERT_EQ(files.size(), 1u);
        // The cached file is not named after the test file, so the two are compared by content
        // alone.
        EXPECT_EQ(files.begin()->second, ReadFile(fs::path(CALYXA_TESTDATA) / "dicom/real" / name));
    }
}

TEST_F(DicomWebOrthanc, RetrievesOneSeries)
{
    TDicomWebClient client(Archive());
    TRetrieveCache cache(Root, 0);
    EXPECT_EQ(client.Retrieve(kStudy, kSeriesB, cache, {}), 2);
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : Loaded)
        if (path.find(std::string(kSeriesB) + "/") != std::string::npos)
            expected[path] = bytes;
    EXPECT_EQ(FilesBelow(Root), expected);
}

// As the window calls it: on a worker thread of its own that runs no event loop.
TEST_F(DicomWebOrthanc, WorksOnAThreadWithoutAnEventLoop)
{
    TRetrieveCache cache(Root, 0);
    size_t found = 0;
    // -1 tells a retrieval that was never reached from one that fetched nothing.
    int fetched = -1;
    std::string error;
    std::thread worker([&] {
        // An exception leaving a thread's function would end the whole process, so it is carried
        // out as text. The plain variables need no lock because they are read after join().
        try {
            // The client is created, used and destroyed on the worker, so no part of its life
            // relies on the test's main thread.
            TDicomWebClient client(Archive());
            found = client.FindStudies({.PatientID = "GEN1"}).size();
            fetched = client.Retrieve(kStudy, kSeriesA, cache, {});
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(fetched, 3);
}

TEST_F(DicomWebOrthanc, CancelLeavesWholeFilesOnly)
{
    TDicomWebClient client(Archive());
    TRetrieveCache cache(Root, 0);
    std::atomic<bool> cancel{false};
    TRetrieveControl control;
    control.Cancel = &cancel;
    // The cancel comes from within the retrieval, once two files are reported done, so it strikes
    // midway without depending on timing.
    control.Progress = [&](int done, int) {
        if (done >= 2)
            cancel = true;
    };
    try {
        client.Retrieve(kStudy, "", cache, control);
        ADD_FAILURE() << "not cancelled";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TArchiveError::TKind::Cancelled) << e.what();
    }
    const auto files = FilesBelow(Root);
    // At least the two reported files are there. A third or fourth may be completed before the
    // cancel takes hold, but not all five.
    EXPECT_GE(files.size(), 2u);
    EXPECT_LT(files.size(), 5u);
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(bytes, Loaded.at(path)) << path;
    // is_empty throws if the folder is missing, so this also requires that .partial exists.
    EXPECT_TRUE(fs::is_empty(Root / ".partial"));
    // And the next retrieval completes it.
    EXPECT_EQ(client.Retrieve(kStudy, "", cache, {}), 5 - static_cast<int>(files.size()));
    EXPECT_EQ(FilesBelow(Root), Loaded);
}

TEST_F(DicomWebOrthanc, RefusedCredentialsAndUnknownStudies)
{
    // Error is the middle of the message. The check below puts the server's URL before it and the
    // closing bracket after it, then compares the whole text.
    const struct {
        const char* Name;
        TArchiveServer Archive;
        const char* Error;
    } cases[] = {
        {"wrong password", Archive("not-the-password"), "refused the user name or password (HTTP 401 Unauthorized"},
        {"no credentials", TArchiveServer::Parse(Server->DicomWebUrl()),
         "asks for a user name and password (HTTP 401 Unauthorized"},
        {"a token it does not take",
         [] {
             // Built by a lambda called on the spot, because a table row needs a finished server
             // and Parse does not set up a token.
             TArchiveServer s = TArchiveServer::Parse(Server->DicomWebUrl());
             s.Auth = TArchiveServer::TAuth::Bearer;
             s.Secret = "abc";
             return s;
         }(),
         "refused the token (HTTP 401 Unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDicomWebClient client(c.Archive);
        try {
            client.Echo();
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TArchiveError::TKind::Refused);
            EXPECT_EQ(std::string(e.what()), Server->DicomWebUrl() + " " + c.Error + ")");
        }
    }

    TDicomWebClient client(Archive());
    TRetrieveCache cache(Root, 0);
    try {
        // Unlike the empty search result, asking to retrieve a study the server does not have is
        // an error of the caller, hence Usage.
        client.Retrieve("1.2.3.4.5.6.7", "", cache, {});
        ADD_FAILURE() << "no error";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TArchiveError::TKind::Usage);
        EXPECT_EQ(std::string(e.what()), Server->DicomWebUrl() + " holds no study 1.2.3.4.5.6.7");
    }
    try {
        // Study UIDs become folder names in the cache, and this text would lead out of Root, so it
        // has to be refused as a UID.
        client.Retrieve("../../etc", "", cache, {});
        ADD_FAILURE() << "no error";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TArchiveError::TKind::Usage);
    }
    EXPECT_TRUE(FilesBelow(Root).empty());
}

} // namespace
} // namespace calyxa::archive
