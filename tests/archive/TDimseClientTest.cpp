// The DIMSE client against a real Orthanc (its DICOM port; the test studies uploaded through its REST
// API) and against a small misbehaving peer of our own for what Orthanc will not do.
#include "MisbehavingScp.h"
#include "OrthancServer.h"
#include "TArchiveError.h"
#include "TDimseClient.h"
#include "TRetrieveCache.h"
#include "TestUtil.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/oflog/oflog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>

namespace calyxa::archive {
namespace {

namespace fs = std::filesystem;
using test::TMisbehavingScp;
using test::TOrthancServer;
using TKind = TArchiveError::TKind;

// The UIDs nest: a study is the root plus a number, a series its study plus a number, and
// MakeStudies adds the row number for the instance. The sixth row thus becomes kRoot + ".1.2.6".
// Each constant is built from the ones above it, so the order of these lines matters.
const std::string kRoot = "1.2.826.0.1.3680043.2.1125.7741";
const std::string kStudyA = kRoot + ".1", kSeriesA1 = kStudyA + ".1", kSeriesA2 = kStudyA + ".2";
const std::string kStudyB = kRoot + ".2", kSeriesB1 = kStudyB + ".1";
const std::string kStudyC = kRoot + ".3", kSeriesC1 = kStudyC + ".1";
// This title is both registered with Orthanc as a peer and sent as the calling AE title. The two
// must agree, or Orthanc turns our searches away, as the STRANGER test shows.
constexpr const char* kOurAet = "CALYXA";

// What was uploaded for one SOP Instance UID. ExpectCacheHolds compares a retrieved file with it:
// the folders, the transfer syntax and, through File, the pixels.
struct TMadeInstance {
    fs::path File;
    std::string Study, Series, TransferSyntax;
};

// Reads the transfer syntax from the file's meta header. The result is empty if the file does not
// load or the header lacks the element.
std::string TransferSyntaxOf(const fs::path& file)
{
    DcmFileFormat f;
    OFString ts;
    // The 4096 is DCMTK's read limit: longer values, such as the pixel data, stay on disk, since
    // the meta header is all that is wanted.
    if (f.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, 4096).good())
        f.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, ts);
    return ts.c_str();
}

// Hashes the decoded pixels, so files can be compared whatever their encoding. A decode that
// aborts gives 0, and two such files would compare equal; callers therefore also have to check
// that the hash is not 0.
uint64_t PixelHash(const fs::path& file)
{
    TImageIO io;
    io.LoadFromFileDICOM(file);
    return io.Aborting ? 0 : test::BufferHash(*io.IEBitmap());
}

// The test studies, copies of the test data given UIDs and patients of their own:
//   A "Doe^Jane" 2020-01-02 ACC-A: series 1 of 5 CT (uncompressed), series 2 of 4 MR (explicit, RLE,
//     JPEG 2000, JPEG-LS) and a secondary capture (JPEG extended, lossy), 10 instances;
//   B "Müller^Hans" (ISO_IR 100) 2021-03-15 ACC-B: 1 MR; C "Doe^John" 2022-12-01 ACC-C: 1 CT.
std::map<std::string, TMadeInstance> MakeStudies(const fs::path& folder)
{
    struct TSource {
        const char* File;
        std::string Study, Series;
        int SeriesNumber;
        const char* Modality;
    };
    // One row makes one instance, and its position, counted from 1, becomes part of its SOP
    // Instance UID. That is how five rows of the same CT file become five different instances. The
    // tests count on 5 + 5 instances in study A and one each in B and C, 12 in all.
    const std::vector<TSource> sources = {
        {"CT_small", kStudyA, kSeriesA1, 1, "CT"},
        {"CT_small", kStudyA, kSeriesA1, 1, "CT"},
        {"CT_small", kStudyA, kSeriesA1, 1, "CT"},
        {"CT_small", kStudyA, kSeriesA1, 1, "CT"},
        {"CT_small", kStudyA, kSeriesA1, 1, "CT"},
        {"MR_small", kStudyA, kSeriesA2, 2, "MR"},
        {"MR_small_RLE", kStudyA, kSeriesA2, 2, "MR"},
        {"MR_small_jp2klossless", kStudyA, kSeriesA2, 2, "MR"},
        {"MR_small_jpeg_ls_lossless", kStudyA, kSeriesA2, 2, "MR"},
        {"JPEG-lossy", kStudyA, kSeriesA2, 2, "MR"},
        {"MR_small", kStudyB, kSeriesB1, 1, "MR"},
        {"CT_small", kStudyC, kSeriesC1, 1, "CT"},
    };
    struct TPatient {
        const char *Name, *Id, *Date, *Description, *Accession;
    };
    // Study B's name holds the single byte fc, the Latin-1 u-umlaut, to match the ISO_IR 100
    // declared for it below. The C-FIND tests expect the same letter as the two UTF-8 bytes c3 bc.
    const std::map<std::string, TPatient> patients = {
        {kStudyA, {"Doe^Jane", "PID-A", "20200102", "CHEST", "ACC-A"}},
        {kStudyB, {"M\xfcller^Hans", "PID-B", "20210315", "HEAD", "ACC-B"}},
        {kStudyC, {"Doe^John", "PID-C", "20221201", "ABDOMEN", "ACC-C"}},
    };
    std::map<std::string, TMadeInstance> made;
    fs::create_directories(folder);
    int n = 0;
    for (const TSource& s : sources) {
        // Counted before the file is loaded, so a source that fails leaves a gap in the numbers
        // and does not shift the UIDs of the rows after it.
        ++n;
        DcmFileFormat file;
        const std::string source = test::TestFile(std::string("real/") + s.File + ".dcm");
        // A source that cannot be loaded, or saved further down, is skipped. The map then has
        // fewer than 12 entries, which SetUp reports as a failure.
        if (file.loadFile(source.c_str()).bad())
            continue;
        DcmDataset* d = file.getDataset();
        // at() throws if a study in the source rows has no patient row, so a new study needs an
        // entry in both tables.
        const TPatient& p = patients.at(s.Study);
        const std::string sop = s.Series + "." + std::to_string(n);
        // The source file's own character set must not describe the values written below. Studies
        // A and C get plain ASCII and need none; study B has its set put back.
        d->findAndDeleteElement(DCM_SpecificCharacterSet);
        if (s.Study == kStudyB)
            d->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
        d->putAndInsertString(DCM_PatientName, p.Name);
        d->putAndInsertString(DCM_PatientID, p.Id);
        d->putAndInsertString(DCM_StudyDate, p.Date);
        d->putAndInsertString(DCM_StudyDescription, p.Description);
        d->putAndInsertString(DCM_AccessionNumber, p.Accession);
        // The new UIDs replace those of the source file. Without that, copies of one file would
        // count as the same instance and would not fall into the studies and series the tests ask
        // for.
        d->putAndInsertString(DCM_StudyInstanceUID, s.Study.c_str());
        d->putAndInsertString(DCM_SeriesInstanceUID, s.Series.c_str());
        d->putAndInsertString(DCM_SeriesNumber, std::to_string(s.SeriesNumber).c_str());
        d->putAndInsertString(DCM_Modality, s.Modality);
        d->putAndInsertString(DCM_SOPInstanceUID, sop.c_str());
        d->putAndInsertString(DCM_InstanceNumber, std::to_string(n).c_str());
        const fs::path out = folder / (sop + ".dcm");
        // EXS_Unknown writes in the transfer syntax the file was read in, so the compressed
        // sources stay compressed. EWM_updateMeta brings the meta header's SOP Instance UID in
        // line with the one just put into the dataset.
        if (file.saveFile(out.c_str(), EXS_Unknown, EET_UndefinedLength, EGL_recalcGL, EPD_noChange, 0, 0,
                          EWM_updateMeta)
                .bad())
            continue;
        // The transfer syntax is read back from the written file, so the tests compare with what
        // is really uploaded.
        made[sop] = {out, s.Study, s.Series, TransferSyntaxOf(out)};
    }
    return made;
}

// Lists the regular files at any depth, leaving out those named .opened. A root that does not
// exist gives an empty list and no exception, which the tests that expect no files rely on.
// Sorting makes two listings comparable and keeps an index such as files[1] stable.
std::vector<fs::path> FilesBelow(const fs::path& root)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename() != ".opened")
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every file the cache holds is a whole DICOM instance whose pixels decode, and no temporary file
// is left.
::testing::AssertionResult OnlyWholeFiles(const fs::path& root)
{
    for (const fs::path& f : FilesBelow(root)) {
        // FilesBelow does not leave out the .partial folder, so a leftover there is found and
        // reported here before an attempt to read it. An empty or missing cache passes, which is
        // why the tests check the number of files separately.
        if (f.parent_path().filename() == ".partial")
            return ::testing::AssertionFailure() << "a temporary file is left: " << f;
        TImageIO io;
        io.LoadFromFileDICOM(f);
        if (io.Aborting || io.Status != TReadStatus::Done)
            return ::testing::AssertionFailure() << f << " does not read whole: " << ReadStatusText(io.Status);
    }
    return ::testing::AssertionSuccess();
}

// One Orthanc with the 12 uploaded instances serves the whole suite, while the cache folder is
// made anew for each test. The suite's set-up only records what went wrong, and SetUp turns that
// into a failure of the test at hand. As the tests share the server, they must leave its studies
// as they are.
class DimseClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OFLog::configure(OFLogger::OFF_LOG_LEVEL); // DCMTK's own log stays out of the test's output
        // The port has to be chosen before the server starts, because the server is told at its
        // start where our AE title listens. Orthanc() later hands the same number to the client as
        // StorePort, and a C-MOVE works only if both sides use it.
        FStorePort = test::FreeLoopbackPort();
        TOrthancServer::TOptions options;
        options.Peers.push_back({"calyxa", kOurAet, FStorePort});
        FOrthanc = new TOrthancServer(options);
        // The process ID keeps runs at the same time on one machine out of each other's folders.
        FStudies = fs::temp_directory_path() / ("calyxa-dimse-studies-" + std::to_string(::getpid()));
        FMade = MakeStudies(FStudies);
        // Nothing can be uploaded to a server that did not start. SetUp fails with the server's
        // own reason.
        if (!FOrthanc->Started())
            return;
        // A failed upload does not end the loop, so the message in SetUp lists all the failures
        // together.
        for (const auto& [sop, m] : FMade) {
            std::string why;
            if (!FOrthanc->Upload(m.File, &why))
                FUploadError += why + "\n";
        }
    }
    static void TearDownTestSuite()
    {
        delete FOrthanc;
        FOrthanc = nullptr;
        std::error_code ec;
        fs::remove_all(FStudies, ec);
    }
    void SetUp() override
    {
        // The start is checked first: without a server no upload was tried, and the empty
        // FUploadError would say nothing.
        ASSERT_TRUE(FOrthanc->Started()) << "the Orthanc server for the DIMSE tests did not start: " << FOrthanc->Why();
        ASSERT_TRUE(FUploadError.empty()) << FUploadError;
        ASSERT_EQ(FMade.size(), 12u) << "the test studies could not be made from the test data";
        FCacheRoot = fs::temp_directory_path()
            / ("calyxa-dimse-cache-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name. Files in it would count
        // as cached, and the retrieval would fetch fewer instances than the test expects.
        fs::remove_all(FCacheRoot);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(FCacheRoot, ec);
    }

    static TArchiveServer Orthanc(const std::string& calledAet = "ORTHANC")
    {
        TArchiveServer server = TArchiveServer::Parse(calledAet
                                                      + "@127.0.0.1:" + std::to_string(FOrthanc->DicomPort()));
        server.CallingAet = kOurAet;
        server.StorePort = static_cast<std::uint16_t>(FStorePort);
        return server;
    }
    // Short limits, so that a peer that hangs ends a test within seconds. The tests that go with
    // these limits do not depend on a timeout being reached.
    static TDimseOptions Quick(int stallSeconds = 10)
    {
        TDimseOptions o;
        o.ConnectSeconds = 2;
        o.AcseSeconds = 5;
        o.StallSeconds = stallSeconds;
        o.CancelSeconds = 2;
        return o;
    }
    // The instances of a study (and series) as made, by SOP Instance UID.
    static std::set<std::string> MadeSops(const std::string& study, const std::string& series = {})
    {
        // An empty series takes the whole study: MadeSops(kStudyA) gives 10 UIDs, and with
        // kSeriesA2 it gives 5.
        std::set<std::string> sops;
        for (const auto& [sop, m] : FMade)
            if (m.Study == study && (series.empty() || m.Series == series))
                sops.insert(sop);
        return sops;
    }
    // The cache holds exactly these instances, each in its study's and series' folder, in the
    // transfer syntax it was uploaded in and with the same pixels.
    void ExpectCacheHolds(const std::set<std::string>& sops)
    {
        std::set<std::string> found;
        for (const fs::path& f : FilesBelow(FCacheRoot)) {
            // The file name is the SOP Instance UID plus an extension. stem() cuts at the last dot
            // only, so the dots within the UID stay.
            const std::string sop = f.stem().string();
            found.insert(sop);
            const auto made = FMade.find(sop);
            // This has to be an ASSERT, because the lines below dereference the iterator.
            ASSERT_NE(made, FMade.end()) << "an instance that was not uploaded: " << f;
            EXPECT_EQ(f.parent_path().filename(), made->second.Series);
            EXPECT_EQ(f.parent_path().parent_path().filename(), made->second.Study);
            EXPECT_EQ(TransferSyntaxOf(f), made->second.TransferSyntax) << sop << " was transcoded";
            EXPECT_EQ(PixelHash(f), PixelHash(made->second.File)) << sop;
            // Two files that both fail to decode have the equal hash 0, so the comparison above
            // proves something only together with this check.
            EXPECT_NE(PixelHash(f), 0u) << sop;
        }
        // The loop sees only files that are there; comparing the sets is what finds a missing
        // instance.
        EXPECT_EQ(found, sops);
    }

    // Static because the suite's set-up runs before any fixture object exists. The pointer is
    // owned here and deleted in TearDownTestSuite.
    static inline TOrthancServer* FOrthanc = nullptr;
    static inline int FStorePort = 0;
    static inline fs::path FStudies;
    static inline std::map<std::string, TMadeInstance> FMade;
    static inline std::string FUploadError;
    fs::path FCacheRoot;
};

// --- C-ECHO and the association ------------------------------------------------------------------

TEST_F(DimseClient, EchoSaysAccepted)
{
    TDimseClient client(Orthanc(), Quick());
    const std::string said = client.Echo();
    EXPECT_NE(said.find("C-ECHO accepted by ORTHANC@127.0.0.1:" + std::to_string(FOrthanc->DicomPort())),
              std::string::npos)
        << said;
}

TEST_F(DimseClient, EchoThatFailsSaysWhyAndNamesThePeer)
{
    struct TCase {
        const char* Label;
        std::string Server;
        TKind Kind;
        std::string Words;
    };
    // Refused stands for a peer that answered with a rejection, Unreachable for one to which no
    // connection came about. The .invalid domain is reserved and does not resolve, so the third
    // row needs no real host. The open bracket in the first row is meant: only the start of that
    // part of the message is compared.
    const std::vector<TCase> cases = {
        {"wrong called AE title", "WRONGAET@127.0.0.1:" + std::to_string(FOrthanc->DicomPort()), TKind::Refused,
         "rejected the association for C-ECHO: it does not answer to the called AE title \"WRONGAET\" (permanent"},
        {"closed port", "ORTHANC@127.0.0.1:" + std::to_string(test::FreeLoopbackPort()), TKind::Unreachable,
         "cannot connect to ORTHANC@127.0.0.1:"},
        {"unknown host", "ORTHANC@no-such-host.invalid:104", TKind::Unreachable,
         "cannot connect to ORTHANC@no-such-host.invalid:104"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const auto start = std::chrono::steady_clock::now();
        try {
            TDimseClient(TArchiveServer::Parse(c.Server), Quick()).Echo();
            // Reached only if Echo did not throw. ADD_FAILURE records the failure without
            // throwing, so the catch below does not swallow it.
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), c.Kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Words), std::string::npos) << e.what();
        }
        // The error must also come soon: the limit covers the name lookup, the connection attempt
        // and the rejection.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(DimseClient, AnAeTitleTheArchiveDoesNotKnowIsRefusedWithAHint)
{
    // Orthanc takes the association and aborts it at a search from an AE title it was not told of.
    TArchiveServer stranger = Orthanc();
    // Only the calling title differs from the server the other tests use, so the refusal can be
    // put down to it.
    stranger.CallingAet = "STRANGER";
    try {
        TDimseClient(stranger, Quick()).FindStudies({});
        ADD_FAILURE() << "no error";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TKind::Refused) << e.what();
        EXPECT_NE(std::string(e.what()).find("aborted the association at the C-FIND request (an archive does so when "
                                             "it does not let AE title STRANGER do that)"),
                  std::string::npos)
            << e.what();
    }
}

// --- C-FIND ---------------------------------------------------------------------------------------

TEST_F(DimseClient, FindsStudiesByEachField)
{
    struct TCase {
        const char* Label;
        TStudyQuery Query;
        std::set<std::string> Studies;
    };
    // Lets a row name just the fields it tests. The others keep their defaults and do not narrow
    // the search, as the first row shows: an empty query finds all three studies.
    const auto query = [](auto set) {
        TStudyQuery q;
        set(q);
        return q;
    };
    // The study dates are 20200102, 20210315 and 20221201. The row "dates to" ends on study B's
    // own date and still expects B, so the range includes its ends. Study A matches MR through its
    // second series although its first is CT.
    const std::vector<TCase> cases = {
        {"everything", {}, {kStudyA, kStudyB, kStudyC}},
        {"name with *", query([](TStudyQuery& q) { q.PatientName = "Doe*"; }), {kStudyA, kStudyC}},
        {"name with ?", query([](TStudyQuery& q) { q.PatientName = "Doe^J?ne"; }), {kStudyA}},
        {"name in UTF-8", query([](TStudyQuery& q) { q.PatientName = "M\xc3\xbcller*"; }), {kStudyB}},
        {"patient ID", query([](TStudyQuery& q) { q.PatientID = "PID-B"; }), {kStudyB}},
        {"date range",
         query([](TStudyQuery& q) { q.StudyDateFrom = "20200101", q.StudyDateTo = "20201231"; }),
         {kStudyA}},
        {"dates from", query([](TStudyQuery& q) { q.StudyDateFrom = "20210101"; }), {kStudyB, kStudyC}},
        {"dates to", query([](TStudyQuery& q) { q.StudyDateTo = "20210315"; }), {kStudyA, kStudyB}},
        {"one date", query([](TStudyQuery& q) { q.StudyDateFrom = q.StudyDateTo = "20221201"; }), {kStudyC}},
        {"modality", query([](TStudyQuery& q) { q.Modality = "MR"; }), {kStudyA, kStudyB}},
        {"accession", query([](TStudyQuery& q) { q.AccessionNumber = "ACC-C"; }), {kStudyC}},
        {"no match", query([](TStudyQuery& q) { q.PatientID = "NOBODY"; }), {}},
    };
    // One client runs all the searches, so a search that finds nothing or ends early must not
    // spoil the next.
    TDimseClient client(Orthanc(), Quick());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::set<std::string> found;
        for (const TStudyRecord& r : client.FindStudies(c.Query))
            found.insert(r.StudyInstanceUID);
        EXPECT_EQ(found, c.Studies);
    }
}

TEST_F(DimseClient, StudyRecordsCarryTheReturnKeysInUtf8)
{
    TDimseClient client(Orthanc(), Quick());
    // Keyed by UID, since the order in which the archive returns studies is not part of the test.
    std::map<std::string, TStudyRecord> byUid;
    for (const TStudyRecord& r : client.FindStudies({}))
        byUid[r.StudyInstanceUID] = r;
    // Needed before the lookup below: operator[] would quietly add an empty record for a missing
    // study.
    ASSERT_EQ(byUid.count(kStudyA), 1u);
    const TStudyRecord& a = byUid[kStudyA];
    EXPECT_EQ(a.PatientName, "Doe^Jane");
    EXPECT_EQ(a.PatientID, "PID-A");
    EXPECT_EQ(a.StudyDate, "20200102");
    EXPECT_EQ(a.StudyDescription, "CHEST");
    EXPECT_EQ(a.AccessionNumber, "ACC-A");
    // The backslash separates the values of a DICOM element, and the archive may list the two
    // modalities in either order.
    EXPECT_TRUE(a.ModalitiesInStudy == "CT\\MR" || a.ModalitiesInStudy == "MR\\CT") << a.ModalitiesInStudy;
    EXPECT_EQ(a.NumberOfStudyRelatedSeries, 2);
    EXPECT_EQ(a.NumberOfStudyRelatedInstances, 10);
    // Latin-1 in the archive, UTF-8 here.
    EXPECT_EQ(byUid[kStudyB].PatientName, "M\xc3\xbcller^Hans");
}

TEST_F(DimseClient, FindStopsAtTheLimitAndRefusesQueriesItCannotWrite)
{
    TDimseClient client(Orthanc(), Quick());
    TStudyQuery two;
    // Three studies match the empty query, so a limit of 2 makes the client stop while the archive
    // still has a result to give.
    two.Limit = 2;
    EXPECT_EQ(client.FindStudies(two).size(), 2u);
    // The association ended cleanly: the next search works.
    EXPECT_EQ(client.FindStudies({}).size(), 3u);

    // Neither query can be written as meant: a DICOM date has the form YYYYMMDD without dashes,
    // and a backslash would split the patient ID into the two values A and B. Both must be
    // reported as wrong usage, not as an empty result.
    TStudyQuery badDate;
    badDate.StudyDateFrom = "2020-01-01";
    TStudyQuery twoValues;
    twoValues.PatientID = "A\\B";
    for (const TStudyQuery& q : {badDate, twoValues}) {
        try {
            client.FindStudies(q);
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TKind::Usage) << e.what();
        }
    }
}

TEST_F(DimseClient, ListsAStudysSeriesInOrder)
{
    TDimseClient client(Orthanc(), Quick());
    const std::vector<TSeriesRecord> series = client.FindSeries(kStudyA);
    // The size is asserted because the lines below index the vector. The positions matter too:
    // series 1 must come before series 2.
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].SeriesInstanceUID, kSeriesA1);
    EXPECT_EQ(series[0].SeriesNumber, "1");
    EXPECT_EQ(series[0].Modality, "CT");
    EXPECT_EQ(series[0].NumberOfSeriesRelatedInstances, 5);
    EXPECT_EQ(series[1].SeriesInstanceUID, kSeriesA2);
    EXPECT_EQ(series[1].NumberOfSeriesRelatedInstances, 5);
    EXPECT_EQ(series[1].StudyInstanceUID, kStudyA);
    const std::vector<std::string> instances = client.FindInstances(kStudyA, kSeriesA2);
    // Compared as sets, so the order of the instances is left open.
    EXPECT_EQ(std::set<std::string>(instances.begin(), instances.end()), MadeSops(kStudyA, kSeriesA2));
}

// --- C-GET ----------------------------------------------------------------------------------------

TEST_F(DimseClient, GetsAStudyAsUploadedAndFetchesNothingTheSecondTime)
{
    TDimseClient client(Orthanc(), Quick());
    TRetrieveCache cache(FCacheRoot, 0);
    std::vector<std::pair<int, int>> progress;
    TRetrieveControl control;
    control.Progress = [&](int done, int expected) { progress.emplace_back(done, expected); };
    EXPECT_EQ(client.Retrieve(kStudyA, "", cache, control), 10);
    ExpectCacheHolds(MadeSops(kStudyA));
    EXPECT_TRUE(OnlyWholeFiles(FCacheRoot));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(10, 10));
    // Pairs compare by their first number, then by the second. The done count may therefore not
    // fall, and at the same done count the expected one may not fall: (1,10), (2,10) passes,
    // (2,10), (1,10) does not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    const auto before = FilesBelow(FCacheRoot);
    // The same list of files would also result from fetching and overwriting them. The unchanged
    // write time shows that the first file was left alone.
    const auto written = fs::last_write_time(before.front());
    progress.clear();
    EXPECT_EQ(client.Retrieve(kStudyA, "", cache, control), 0);
    EXPECT_EQ(FilesBelow(FCacheRoot), before);
    EXPECT_EQ(fs::last_write_time(before.front()), written);
    // With nothing to fetch, the progress is still reported once, as 0 of 0, so a caller that
    // waits for a final report gets one.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(DimseClient, GetsASeriesThenOnlyTheInstancesTheCacheLacks)
{
    TDimseClient client(Orthanc(), Quick());
    TRetrieveCache cache(FCacheRoot, 0);
    EXPECT_EQ(client.Retrieve(kStudyA, kSeriesA1, cache, {}), 5);
    ExpectCacheHolds(MadeSops(kStudyA, kSeriesA1));
    // Two instances of the first series go; the study's retrieval fetches them and the second series.
    const auto files = FilesBelow(cache.SeriesFolder(kStudyA, kSeriesA1));
    // Guards the indices 1 and 3 used below.
    ASSERT_EQ(files.size(), 5u);
    fs::remove(files[1]);
    fs::remove(files[3]);
    // The two removed instances and the five of the second series make 7; the three still in the
    // cache are not counted.
    EXPECT_EQ(client.Retrieve(kStudyA, "", cache, {}), 7);
    ExpectCacheHolds(MadeSops(kStudyA));
}

TEST_F(DimseClient, CancelLeavesWholeFilesOnly)
{
    TDimseClient client(Orthanc(), Quick());
    TRetrieveCache cache(FCacheRoot, 0);
    // The control holds only a pointer to the flag, so the flag must outlive the retrieval.
    std::atomic<bool> cancel{false};
    TRetrieveControl control;
    control.Cancel = &cancel;
    control.Progress = [&](int done, int) {
        // Waiting for the first finished instance makes sure there is a file to keep; a report of
        // 0 done does not cancel.
        if (done >= 1)
            cancel = true;
    };
    try {
        client.Retrieve(kStudyA, "", cache, control);
        ADD_FAILURE() << "not cancelled";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TKind::Cancelled) << e.what();
        EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
    }
    const auto files = FilesBelow(FCacheRoot);
    EXPECT_GE(files.size(), 1u);
    // How many instances arrive before the archive stops is a matter of timing, so the test fixes
    // only the bounds, 1 to 9.
    EXPECT_LT(files.size(), 10u) << "the C-CANCEL did not stop the C-GET";
    EXPECT_TRUE(OnlyWholeFiles(FCacheRoot));
    // The retrieval resumes where it stopped.
    cancel = false;
    // The old callback would set the flag again at the first instance and cancel this retrieval as
    // well.
    control.Progress = nullptr;
    // The return value counts what was fetched now: if 3 files were left by the cancelled run, it
    // must be 7.
    EXPECT_EQ(client.Retrieve(kStudyA, "", cache, control), static_cast<int>(10 - files.size()));
    ExpectCacheHolds(MadeSops(kStudyA));
}

// --- C-MOVE ---------------------------------------------------------------------------------------

TEST_F(DimseClient, MovesAStudyToOurStorageScp)
{
    TDimseOptions options = Quick();
    // With C-MOVE the instances do not come back on our own association: Orthanc opens another one
    // to the port it was given for our AE title, where the client must be listening.
    options.Method = TDimseOptions::TRetrieveMethod::Move;
    TDimseClient client(Orthanc(), options);
    TRetrieveCache cache(FCacheRoot, 0);
    // A start value that no report can have, so a callback that was not called shows up in the
    // comparison below.
    std::pair<int, int> last{-1, -1};
    TRetrieveControl control;
    control.Progress = [&](int done, int expected) { last = {done, expected}; };
    EXPECT_EQ(client.Retrieve(kStudyA, "", cache, control), 10);
    ExpectCacheHolds(MadeSops(kStudyA));
    EXPECT_EQ(last, std::make_pair(10, 10));
    EXPECT_TRUE(OnlyWholeFiles(FCacheRoot));
    EXPECT_EQ(client.Retrieve(kStudyA, "", cache, control), 0);
    // An instance gone from the cache is moved alone (IMAGE level).
    const auto files = FilesBelow(cache.SeriesFolder(kStudyA, kSeriesA2));
    ASSERT_EQ(files.size(), 5u);
    fs::remove(files[2]);
    // The cache has the other four instances of the series, so one is fetched.
    EXPECT_EQ(client.Retrieve(kStudyA, kSeriesA2, cache, control), 1);
    ExpectCacheHolds(MadeSops(kStudyA));
}

TEST_F(DimseClient, MoveNeedsAPortForOurScpThatIsFree)
{
    TDimseOptions options = Quick();
    options.Method = TDimseOptions::TRetrieveMethod::Move;
    TRetrieveCache cache(FCacheRoot, 0);
    // No port, and a port something else listens on.
    const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(busy, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to all interfaces, so the port is taken whichever local address our storage SCP would
    // use. sin_port is still 0, which lets the system pick a free port; getsockname then writes
    // the chosen number back into address.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    ASSERT_EQ(::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Port 0 means that none was set. Both cases are mistakes in our own settings, hence the kind
    // Usage and not a fault of the archive, but the two messages differ.
    for (const int port : {0, static_cast<int>(ntohs(address.sin_port))}) {
        TArchiveServer server = Orthanc();
        server.StorePort = static_cast<std::uint16_t>(port);
        try {
            TDimseClient(server, options).Retrieve(kStudyB, "", cache, {});
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TKind::Usage) << e.what();
            EXPECT_NE(std::string(e.what()).find(port ? "cannot take instances on port " + std::to_string(port)
                                                      : std::string("needs a port for our storage SCP")),
                      std::string::npos)
                << e.what();
        }
    }
    ::close(busy);
    // Also holds if the cache folder was not created at all.
    EXPECT_TRUE(FilesBelow(FCacheRoot).empty());
}

// --- A peer that misbehaves -----------------------------------------------------------------------

TEST(DimseClientFaults, EachFaultIsAClearErrorAndLeavesWholeFilesOnly)
{
    // One fault of the peer, the request that meets it, and what must come of it: the kind of
    // error, words from its message, and the number of files left in the cache.
    struct TCase {
        TMisbehavingScp::TAct Act;
        bool Retrieve; // else a search
        TKind Kind;
        std::string Words;
        size_t FilesLeft;
        bool StorePort = false; // a port for our storage SCP: a refused C-GET turns to C-MOVE
    };
    using TAct = TMisbehavingScp::TAct;
    // An instance that arrived whole before the fault is kept, so the rows that break off after
    // one instance leave 1 file. An instance that is itself wrong, from another study or without
    // its UIDs, must not reach the cache and leaves 0.
    const std::vector<TCase> cases = {
        {TAct::AbortAfterAccept, false, TKind::Refused, "aborted the association at the C-FIND request", 0},
        {TAct::NeverAnswer, false, TKind::Timeout, "sent nothing for 1 s during the C-FIND", 0},
        {TAct::AnnounceMoreThanSent, true, TKind::Incomplete,
         "sent 1 of the 3 instances it announced: 2 instances are missing", 1},
        {TAct::ReportFailedSubops, true, TKind::Incomplete, "(2 sub-operations failed there)", 1},
        {TAct::SendOtherStudy, true, TKind::BadData, "is not the one asked for", 0},
        {TAct::SendNonInstance, true, TKind::BadData, "lacks its study, series or SOP instance UID", 0},
        {TAct::StallMidGet, true, TKind::Timeout, "sent nothing for 1 s during the C-GET (1 instance had arrived)", 1},
        {TAct::RefuseGet, true, TKind::Refused, "refused the C-GET: Refused: OutOfResourcesSubOperations", 0},
        // This peer offers no C-MOVE: the C-GET's refusal turned into a C-MOVE, which it rejects.
        {TAct::RefuseGet, true, TKind::Refused, "rejected the association for C-MOVE: it gave no reason", 0, true},
    };
    const fs::path root = fs::temp_directory_path() / ("calyxa-dimse-faults-" + std::to_string(::getpid()));
    const std::string ct = test::TestFile("real/CT_small.dcm");
    ASSERT_TRUE(test::Readable(ct));
    std::string study;
    {
        // The retrieval has to ask for the study the CT file really belongs to. With any other UID
        // the client would reject the file as not the one asked for, and the rows that expect it
        // to be kept would fail.
        DcmFileFormat f;
        OFString uid;
        ASSERT_TRUE(f.loadFile(ct.c_str()).good());
        f.getDataset()->findAndGetOFString(DCM_StudyInstanceUID, uid);
        study = uid.c_str();
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Words);
        // Each row starts with an empty cache; a file left by the row before would be counted in
        // FilesLeft and would not be fetched again.
        fs::remove_all(root);
        TMisbehavingScp peer(c.Act, ct);
        // The peer must run before its address is used: Peer() supplies both the server to connect
        // to and the text the error message must contain.
        ASSERT_TRUE(peer.Start());
        TArchiveServer server = TArchiveServer::Parse(peer.Peer());
        if (c.StorePort)
            server.StorePort = static_cast<std::uint16_t>(test::FreeLoopbackPort());
        TDimseOptions options;
        options.ConnectSeconds = 2;
        options.AcseSeconds = 2;
        // The rows for the silent peer expect the words "for 1 s", so this value and those
        // messages must change together.
        options.StallSeconds = 1;
        options.CancelSeconds = 1;
        TDimseClient client(server, options);
        TRetrieveCache cache(root, 0);
        const auto start = std::chrono::steady_clock::now();
        try {
            if (c.Retrieve)
                client.Retrieve(study, "", cache, {});
            else
                client.FindStudies({});
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), c.Kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(peer.Peer()), std::string::npos) << e.what();
        }
        // Well above the limits set here, so a slow machine passes, but a client that waits
        // without a limit, or for much longer ones, does not.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
        EXPECT_EQ(FilesBelow(root).size(), c.FilesLeft);
        EXPECT_TRUE(OnlyWholeFiles(root));
        peer.Stop();
    }
    fs::remove_all(root);
}

TEST(DimseClientFaults, APeerThatNeverAnswersTheAssociationRequestTimesOut)
{
    // A TCP listener that takes the connection and says nothing.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The connection is not accepted in the code, yet the system completes the TCP handshake for a
    // listening socket. The client therefore connects, sends its request and waits for a reply
    // that does not come, which tests the association limit and not the connection limit.
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    TDimseOptions options;
    // The only limit set here; it is the 1 s named in the message checked below. The others keep
    // their defaults.
    options.AcseSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    try {
        TDimseClient(TArchiveServer::Parse("SILENT@127.0.0.1:" + std::to_string(port)), options).Echo();
        ADD_FAILURE() << "no error";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TKind::Timeout) << e.what();
        EXPECT_NE(std::string(e.what()).find("did not answer the association request within 1 s"), std::string::npos)
            << e.what();
    }
    // Leaves room above the 1 s limit but fails if the client waits by some longer default.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(fd);
}

} // namespace
} // namespace calyxa::archive
