// calyxa-cli query and retrieve, run as a program against a real Orthanc (DICOMweb, authentication
// on): each search option, --json, a retrieval that equals the files loaded and a second one that
// fetches nothing, the password from the environment, and the exit codes of what goes wrong.
#include "StudyFiles.h"
#include "OrthancServer.h"
#include "RunCli.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace calyxa::test {
namespace {

namespace fs = std::filesystem;

// The UIDs the tests expect in the generated files. They have to agree with what ArchiveFile()
// puts there, because they serve both as operands and as the folder names in which a retrieval
// must place the files.
constexpr const char* kStudy = "1.2.826.0.1.3680043.10.1045.1";
constexpr const char* kSeries = "1.2.826.0.1.3680043.10.1045.1.1";
constexpr const char* kCtStudy = "1.3.6.1.4.1.5962.1.2.1.20040119072730.12322";

// A file that is missing or cannot be opened reads as an empty string, so a comparison with real
// content fails in the test instead of throwing.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One server is started and filled once for the whole suite, and the tests only query it and
// retrieve from it, so they can run in any order. What a test writes goes below Out, a new folder
// for each test.
class CliArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Server = new TOrthancServer();
        // A server that did not start is left for SetUp to report, so each test fails with the
        // reason instead of running against nothing.
        if (!Server->Started())
            return;
        // Three instances of one study and series, which differ only in instance number and SOP
        // UID: the series UID followed by .1, .2 and .3. The count of 3 in the tests below comes
        // from here.
        for (int i = 1; i <= 3; ++i) {
            StudyFile f = ArchiveFile();
            f.Instance = std::to_string(i);
            f.SopUID = f.SeriesUID + "." + f.Instance;
            const std::string bytes = StudyFileBytes(f);
            if (Server->Rest("POST", "/instances", bytes).Status != 200)
                Failed = "Orthanc refused a generated file";
            // The key is the name under which a retrieval must store the file, the SOP UID plus
            // ".dcm"; the bytes are kept to compare with what comes back.
            Loaded[f.SopUID + ".dcm"] = bytes;
        }
        // A second study, with another patient and an older date, so that a search option has
        // something to leave out.
        if (!Server->Upload(fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm", &Failed))
            return;
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    // A failed assertion here skips the test body, though TearDown still runs. Password and token
    // are cleared from the environment because one set in the caller's shell would turn the case
    // without a password into a successful login.
    void SetUp() override
    {
        ASSERT_TRUE(Server->Started()) << Server->Why();
        ASSERT_EQ(Failed, "");
        // A writable array and not a pointer to a literal, since mkdtemp replaces the X's in
        // place.
        char pattern[] = "/tmp/calyxa-cli-archive-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Out = pattern;
        ::unsetenv("CALYXA_ARCHIVE_PASSWORD");
        ::unsetenv("CALYXA_ARCHIVE_TOKEN");
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, and an Out left empty by a failed SetUp
        // removes nothing. The password is unset as well, since one test sets it and a later one
        // may rely on its absence.
        std::error_code ec;
        fs::remove_all(Out, ec);
        ::unsetenv("CALYXA_ARCHIVE_PASSWORD");
    }

    // The URL with the user, and the password unless it is left out.
    static std::string Url(const std::string& password = Server->Password())
    {
        // An empty password drops its colon too, so Url("") names the user alone and the program
        // has to find the password elsewhere.
        return "http://" + Server->User() + (password.empty() ? "" : ":" + password)
            + "@127.0.0.1:" + std::to_string(Server->HttpPort()) + "/dicom-web";
    }

    // Static because each test gets its own fixture object while the server outlives them all.
    inline static TOrthancServer* Server = nullptr;
    // Empty as long as the loading went well; otherwise the reason, which SetUp shows.
    inline static std::string Failed;
    inline static std::map<std::string, std::string> Loaded; // the generated files by their file name
    fs::path Out;
};

TEST_F(CliArchive, QueryByEachOption)
{
    const TCliRun all = RunCli({"query", Url()});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto lines = Lines(all.out);
    ASSERT_EQ(lines.size(), 2u) << all.out;
    // A set, so the order in which the server lists its studies does not matter. The columns are
    // name, ID, date, description, modality, number of instances and study UID, separated by tabs.
    std::set<std::string> set(lines.begin(), lines.end());
    EXPECT_EQ(set.count(std::string("DOE^JANE\tGEN1\t20240102\tCHEST\tCT\t3\t") + kStudy), 1u) << all.out;
    EXPECT_EQ(set.count(std::string("CompressedSamples^CT1\t1CT1\t20040119\te+1\tCT\t1\t") + kCtStudy), 1u) << all.out;

    // The generated study is dated 20240102 and the CT study 20040119, so a range open at either
    // end picks one of them. The range that begins with a dash is joined to its option by "=".
    // Both studies are CT, so the modality is paired with an accession number.
    const struct {
        std::vector<std::string> Options;
        const char* Study; // the one study found, or none
    } cases[] = {
        {{"--patient", "doe*"}, kStudy},    {{"--id", "1CT1"}, kCtStudy},
        {{"--date", "20240101-"}, kStudy},  {{"--date=-20231231"}, kCtStudy},
        {{"--date", "20040119"}, kCtStudy}, {{"--modality", "CT", "--accession", "ACC42"}, kStudy},
        {{"--patient", "NOBODY"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options[0]);
        std::vector<std::string> args = {"query", Url()};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TCliRun run = RunCli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto found = Lines(run.out);
        // Finding nothing is no error: the exit code is 0, checked above, and the output is empty.
        if (!c.Study) {
            EXPECT_TRUE(found.empty()) << run.out;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << run.out;
        // The tab in front makes this compare the whole last column, not just the end of a longer
        // UID.
        EXPECT_TRUE(found[0].ends_with(std::string("\t") + c.Study)) << found[0];
    }
}

TEST_F(CliArchive, QueryAsJson)
{
    const TCliRun run = RunCli({"query", Url(), "--json", "--id", "GEN1"});
    ASSERT_EQ(run.status, 0) << run.err;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    ASSERT_TRUE(doc.isArray());
    ASSERT_EQ(doc.array().size(), 1);
    const QJsonObject s = doc.array()[0].toObject();
    // QJsonObject returns its keys sorted, so the list is alphabetical, and comparing it whole
    // also catches an extra key.
    EXPECT_EQ(s.keys(),
              QStringList({"ModalitiesInStudy", "NumberOfStudyRelatedInstances", "PatientID", "PatientName",
                           "StudyDate", "StudyDescription", "StudyInstanceUID"}));
    EXPECT_EQ(s["PatientName"].toString(), "DOE^JANE");
    EXPECT_EQ(s["PatientID"].toString(), "GEN1");
    EXPECT_EQ(s["StudyInstanceUID"].toString(), kStudy);
    EXPECT_EQ(s["StudyDate"].toString(), "20240102");
    EXPECT_EQ(s["StudyDescription"].toString(), "CHEST");
    EXPECT_EQ(s["ModalitiesInStudy"].toString(), "CT");
    // toInt() gives 0 for a JSON string, so this also checks that the count is written as a
    // number.
    EXPECT_EQ(s["NumberOfStudyRelatedInstances"].toInt(), 3);

    const TCliRun none = RunCli({"query", Url(), "--json", "--id", "NOBODY"});
    EXPECT_EQ(none.status, 0) << none.err;
    // Without a match the output is still a valid JSON document, an empty array.
    EXPECT_EQ(none.out, "[]\n");
}

TEST_F(CliArchive, RetrieveAStudyThenNothingMoreAndASeries)
{
    // The password from the environment rather than the command line; a file an interrupted call
    // left under a temporary name is cleared away.
    ::setenv("CALYXA_ARCHIVE_PASSWORD", Server->Password().c_str(), 1);
    fs::create_directories(Out / ".partial");
    std::ofstream(Out / ".partial" / "1-0-1.part") << "half an instance";
    const TCliRun first = RunCli({"retrieve", Url(""), kStudy, Out.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    const fs::path folder = Out / kStudy;
    EXPECT_EQ(first.out, folder.string() + "\t3 instances (3 fetched)\n");
    // The retrieved files must equal the uploaded ones byte for byte, under the study folder and
    // then the series folder.
    for (const auto& [name, bytes] : Loaded)
        EXPECT_EQ(ReadFile(folder / kSeries / name), bytes) << name;

    EXPECT_TRUE(fs::is_empty(Out / ".partial"));
    // Same OUTDIR as before: the three instances are counted but none is fetched again.
    const TCliRun again = RunCli({"retrieve", Url(), kStudy, Out.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, folder.string() + "\t3 instances (0 fetched)\n");

    // A fresh folder, because in the first one the series is already present and nothing would be
    // fetched. With a series UID given, the printed path goes down to the series folder.
    const fs::path other = Out / "other";
    const TCliRun series = RunCli({"retrieve", Url(), kStudy, kSeries, other.string()});
    ASSERT_EQ(series.status, 0) << series.err;
    EXPECT_EQ(series.out, (other / kStudy / kSeries).string() + "\t3 instances (3 fetched)\n");

    const TCliRun ct = RunCli({"retrieve", Url(), kCtStudy, other.string()});
    ASSERT_EQ(ct.status, 0) << ct.err;
    // The name of this file is not assumed; the folder is searched, and must hold exactly one.
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(other / kCtStudy))
        if (e.is_regular_file())
            files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), ReadFile(fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm"));
}

TEST_F(CliArchive, WhatGoesWrongAndItsExitCode)
{
    fs::create_directories(Out);
    // A plain file where a folder would be needed, so that making "a-file/x" below it must fail.
    std::ofstream(Out / "a-file") << "x";
    const std::string closed = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/dicom-web";
    // Error is a part of the message that must appear. The codes tell the causes apart: 77 for a
    // refused login, 69 for a server that cannot be reached, 64 for arguments that are wrong or
    // name an unknown study, 73 for a folder that cannot be made.
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        std::string Error;
    } cases[] = {
        {"wrong password",
         {"query", Url("wrong")},
         77,
         "calyxa-cli query: " + Server->DicomWebUrl() + " refused the user name or password (HTTP 401 Unauthorized)\n"},
        {"no password", {"retrieve", Url(""), kStudy, Out.string()}, 77, "refused the user name or password"},
        {"a server that is not there",
         {"query", closed},
         69,
         "cannot reach " + closed + ": the connection was refused"},
        {"not a server", {"query", "pacs.example.org"}, 64, "is not an archive"},
        {"a bad date", {"query", Url(), "--date", "2024-01-01"}, 64, "--date \"2024-01-01\" is not a date"},
        {"a study UID that is not one", {"retrieve", Url(), "../etc", Out.string()}, 64, "\"../etc\" is not a UID"},
        {"a study the server does not hold",
         {"retrieve", Url(), "1.2.3.4", Out.string()},
         64,
         "holds no study 1.2.3.4"},
        {"OUTDIR that cannot be made",
         {"retrieve", Url(), kStudy, (Out / "a-file" / "x").string()},
         73,
         "cannot make the cache folder"},
        {"too few operands", {"retrieve", Url(), kStudy}, 64, "usage: calyxa-cli retrieve SERVER STUDY_UID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCliRun run = RunCli(c.Args);
        EXPECT_EQ(run.status, c.Status) << run.err;
        EXPECT_NE(run.err.find(c.Error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The password never shows.
        EXPECT_EQ(run.err.find(Server->Password()), std::string::npos) << run.err;
    }
    // None of the failed retrievals into Out may leave a study folder behind.
    EXPECT_FALSE(fs::exists(Out / kStudy));
}

} // namespace
} // namespace calyxa::test
