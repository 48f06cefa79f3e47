/*
 * Talks to a DICOM archive over DIMSE: tests it with C-ECHO, searches it with C-FIND and fetches
 * instances by C-GET or C-MOVE, with TDimseScu running the associations. A retrieval goes from
 * Retrieve to Plan, which compares the archive's listing with the cache, to Requests, which turns
 * the plan into STUDY, SERIES or IMAGE requests, and on to RetrieveByGet or RetrieveByMove. Both
 * add the tally of a request to a TOutcome through Account and end in Conclude, which throws when
 * instances are missing or were bad. A C-GET refused before it stored anything falls back to
 * C-MOVE with the same plan. Contexts are added before Open, because an association negotiates
 * them as it opens.
 */
#include "TDimseClient.h"

#include "DimseSyntaxes.h"
#include "TArchiveError.h"
#include "TDimseScu.h"
#include "TDimseStoreScp.h"
#include "TRetrieveCache.h"

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/diutil.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

namespace calyxa::archive {

using TKind = TArchiveError::TKind;
namespace fs = std::filesystem;

namespace {

// IMAGE-level retrievals name at most this many instances a request (a list of UIDs, PS3.4 C.2.2.2.2).
constexpr size_t kInstancesPerRequest = 500;
// A requestor proposes at most 128 presentation contexts (PS3.8 9.3.2.2: odd IDs 1 to 255).
constexpr size_t kMaxContexts = 128;

// DICOM pads values to an even length, UIDs with a NUL and text with a space. The padding has to
// go before a UID is compared with another or put into a path, since "1.2.3" and its padded form
// would differ.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ')
        ++start;
    return s.substr(start);
}

// Bytes that are not UTF-8 (a character set DCMTK could not convert) become '?'.
std::string ValidUtf8(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 0x6, so two bytes. A
        // stray continuation byte, or one such as 0xFC, gives 0 and is replaced.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length is tested first, so a sequence cut off by the end of the string is rejected
        // before the loop below reads past it.
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            out += '?';
            // Advances one byte, not n, so that a good character after a broken lead byte
            // survives: the bytes C3 41 become "?A".
            ++i;
        }
    }
    return out;
}

// An attribute that is absent or unreadable gives an empty string, the same as one sent empty.
// Several values come back in one string, joined by backslashes.
std::string Text(DcmDataset& data, const DcmTagKey& tag)
{
    OFString value;
    if (data.findAndGetOFStringArray(tag, value).bad())
        return {};
    return ValidUtf8(Trimmed(value.c_str()));
}

// DICOM sends these counts as text. The whole text must be a non-negative number: "12" gives 12,
// while "", "12a" and "-3" give -1, which the callers read as not known, as distinct from a true
// 0.
int Count(DcmDataset& data, const DcmTagKey& tag)
{
    const std::string text = Text(data, tag);
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

bool IsAscii(const std::string& s)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the comparison.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An empty value still inserts the attribute, with zero length. In a C-FIND identifier that
// matches anything and asks the peer to return the attribute.
void Put(DcmDataset& keys, const DcmTagKey& tag, const std::string& value)
{
    keys.putAndInsertString(tag, value.c_str());
}

// A query value must be one value: a backslash would split it (PS3.5 6.4).
void CheckSingle(const std::string& field, const std::string& value)
{
    if (value.find('\\') != std::string::npos)
        throw TArchiveError(TKind::Usage,
                            field + " \"" + value + "\" holds a backslash, which DICOM reads as two values");
}

void CheckDate(const std::string& field, const std::string& date)
{
    // Empty is allowed and means that this end of the range is open. Otherwise the form is tested:
    // eight characters, each a digit.
    const bool ok = date.empty()
        || (date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }));
    if (!ok)
        throw TArchiveError(TKind::Usage, field + " \"" + date + "\" is not a date written YYYYMMDD");
}

// PS3.4 C.2.2.2.5: "FROM-TO", "FROM-", "-TO", or one date.
std::string DateRange(const std::string& from, const std::string& to)
{
    // Without a date the key stays empty and does not restrict the search; a lone "-" would not be
    // a valid range.
    if (from.empty() && to.empty())
        return {};
    // One day is sent as a single date: 20240131 twice gives "20240131", while an empty start with
    // that end gives "-20240131".
    if (from == to)
        return from;
    return from + "-" + to;
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What one retrieval's requests came to, over all of them.
struct TOutcome {
    int Stored = 0;
    int Expected = -1; // instances listed (C-FIND) or announced (the peer's responses); -1: unknown
    int Missing = 0;   // listed or announced but not received
    int Failed = 0;    // sub-operations the peer counted as failed
    int BadData = 0;
    std::string FirstBadData;
};

// Where the instances of one C-GET or C-MOVE request go and what they must be (wanted: the instances
// asked for, null for any), and its progress told over the whole retrieval: before, the instances the
// requests before it stored; listed, the instances the plan counts (-1: not known).
TDimseScu::TTarget RequestTarget(TRetrieveCache& cache, const std::string& study, const std::string& series,
                                 const std::set<std::string>* wanted, const TRetrieveControl& control, int before,
                                 int listed)
{
    // The target keeps pointers to the cache, the control and the wanted set, and the progress
    // function captures control by reference, so these must outlive the request it is used for.
    TDimseScu::TTarget target;
    target.Cache = &cache;
    target.Expected.StudyUid = study;
    target.Expected.SeriesUid = series;
    target.Wanted = wanted;
    target.Control = &control;
    if (control.Progress)
        target.Progress = [&control, before, listed](const TDimseScu::TTally& t) {
            // The peer's figure covers the current request, so the instances stored earlier are
            // added to it. With 500 stored before, 30 stored now and 1200 listed, the caller sees
            // 530 of 1200; with nothing listed and 100 announced, 530 of 600.
            const int announced = t.Announced >= 0 ? before + t.Announced : -1;
            control.Progress(before + t.Stored, listed >= 0 ? listed : announced);
        };
    return target;
}

} // namespace

// What the retrieval needs of one series. AllMissing chooses between asking for the series by its
// UID and naming the instances in Missing; Due follows the same choice, so it can be -1 when the
// series is asked for whole.
struct TDimseClient::TSeriesPlan {
    std::string Uid;
    int Total = -1;                   // its instances in the archive; -1: not given
    bool AllMissing = true;           // the cache holds none of it (it is asked for whole)
    std::vector<std::string> Missing; // else the instances the cache lacks
    int Due() const { return AllMissing ? Total : static_cast<int>(Missing.size()); }
};

// What to fetch, as far as the archive's answers tell. Listed with an empty Series means that the
// searches worked and found nothing, while Listed false means that they were not answered;
// Retrieve treats the two very differently.
struct TDimseClient::TPlan {
    std::string Study;
    bool Listed = false; // the archive answered the searches (else the whole study or series is asked for)
    std::vector<TSeriesPlan> Series;
    std::vector<std::string> SopClasses;
    bool UnknownClass = false; // the archive did not name the study's SOP classes
    // Instances to fetch: -1 when a series' count is not known.
    int Due() const
    {
        int due = 0;
        for (const TSeriesPlan& s : Series) {
            // One unknown count makes the sum unknown. A partial sum would be shown as the total
            // and used to judge what is missing.
            if (s.Due() < 0)
                return -1;
            due += s.Due();
        }
        return due;
    }
};

// One C-GET or C-MOVE to send. At IMAGE level Sops holds the UIDs for the identifier and Wanted
// the same UIDs as a set, to which the receiving side is pointed; at the other levels both stay
// empty. Expected is -1 when the count is not known.
struct TDimseClient::TRequest {
    std::string Level; // STUDY, SERIES, IMAGE
    std::string Series;
    std::vector<std::string> Sops;
    std::set<std::string> Wanted;
    int Expected = -1;
};

TDimseClient::TDimseClient(TArchiveServer server, TDimseOptions options) : FServer(std::move(server)), FOptions(options)
{
    // Checked at construction, so the other methods can take FServer to be a DIMSE peer with an
    // address and AE titles.
    if (FServer.Kind != TArchiveServer::TKind::Dimse)
        throw TArchiveError(TKind::Usage, FServer.Display() + " is not a DIMSE peer (AET@host:port)");
}

std::unique_ptr<TArchiveClient> MakeDimseClient(const TArchiveServer& server)
{
    return std::make_unique<TDimseClient>(server);
}

std::string TDimseClient::Echo()
{
    TDimseScu scu(FServer, FOptions);
    scu.AddContext(UID_VerificationSOPClass, UncompressedSyntaxes());
    // The clock covers opening the association, the echo and the release, not the echo alone.
    const auto start = std::chrono::steady_clock::now();
    scu.Open("C-ECHO");
    scu.Echo();
    scu.Close();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return "C-ECHO accepted by " + scu.Peer() + " (our AE title " + FServer.CallingAet + ", " + std::to_string(ms)
        + " ms)";
}

// Returns an open association with the one context that the searches need. The caller owns it and
// can run several C-FINDs on it one after another, as Plan does, without negotiating again.
std::unique_ptr<TDimseScu> TDimseClient::OpenFind()
{
    auto scu = std::make_unique<TDimseScu>(FServer, FOptions);
    scu->AddContext(UID_FINDStudyRootQueryRetrieveInformationModel, UncompressedSyntaxes());
    scu->Open("C-FIND");
    return scu;
}

std::vector<TStudyRecord> TDimseClient::FindStudies(const TStudyQuery& query)
{
    // The values are checked before the association opens, so a query that cannot be sent fails
    // without any network traffic.
    CheckSingle("the patient name", query.PatientName);
    CheckSingle("the patient ID", query.PatientID);
    CheckSingle("the accession number", query.AccessionNumber);
    CheckDate("the first study date", query.StudyDateFrom);
    CheckDate("the last study date", query.StudyDateTo);
    DcmDataset keys;
    // ISO_IR 192 declares UTF-8. It is sent when a name, ID or accession number goes beyond ASCII;
    // plain ASCII needs no declaration and spares peers that do not know this character set.
    if (!IsAscii(query.PatientName) || !IsAscii(query.PatientID) || !IsAscii(query.AccessionNumber))
        Put(keys, DCM_SpecificCharacterSet, "ISO_IR 192");
    Put(keys, DCM_QueryRetrieveLevel, "STUDY");
    Put(keys, DCM_PatientName, query.PatientName);
    Put(keys, DCM_PatientID, query.PatientID);
    // The keys left empty here and below do not narrow the search; they ask for the attributes
    // that fill the record.
    Put(keys, DCM_PatientBirthDate, "");
    Put(keys, DCM_StudyInstanceUID, "");
    Put(keys, DCM_StudyDate, DateRange(query.StudyDateFrom, query.StudyDateTo));
    Put(keys, DCM_StudyTime, "");
    Put(keys, DCM_StudyDescription, "");
    Put(keys, DCM_AccessionNumber, query.AccessionNumber);
    Put(keys, DCM_ModalitiesInStudy, query.Modality);
    Put(keys, DCM_NumberOfStudyRelatedSeries, "");
    Put(keys, DCM_NumberOfStudyRelatedInstances, "");

    std::vector<TStudyRecord> studies;
    const std::unique_ptr<TDimseScu> scu = OpenFind();
    scu->Find(UID_FINDStudyRootQueryRetrieveInformationModel, keys, query.Limit, [&](DcmDataset& match) {
        TStudyRecord r;
        r.PatientName = Text(match, DCM_PatientName);
        r.PatientID = Text(match, DCM_PatientID);
        r.PatientBirthDate = Text(match, DCM_PatientBirthDate);
        r.StudyInstanceUID = Text(match, DCM_StudyInstanceUID);
        r.StudyDate = Text(match, DCM_StudyDate);
        r.StudyTime = Text(match, DCM_StudyTime);
        r.StudyDescription = Text(match, DCM_StudyDescription);
        r.AccessionNumber = Text(match, DCM_AccessionNumber);
        r.ModalitiesInStudy = Text(match, DCM_ModalitiesInStudy);
        r.NumberOfStudyRelatedSeries = Count(match, DCM_NumberOfStudyRelatedSeries);
        r.NumberOfStudyRelatedInstances = Count(match, DCM_NumberOfStudyRelatedInstances);
        // A match without a study UID is dropped, because nothing further could be searched or
        // retrieved by it.
        if (!r.StudyInstanceUID.empty())
            studies.push_back(std::move(r));
    });
    scu->Close();
    return studies;
}

std::vector<TSeriesRecord> TDimseClient::FindSeriesOn(TDimseScu& scu, const std::string& studyUid)
{
    DcmDataset keys;
    Put(keys, DCM_QueryRetrieveLevel, "SERIES");
    Put(keys, DCM_StudyInstanceUID, studyUid);
    Put(keys, DCM_SeriesInstanceUID, "");
    Put(keys, DCM_SeriesNumber, "");
    Put(keys, DCM_SeriesDescription, "");
    Put(keys, DCM_Modality, "");
    Put(keys, DCM_NumberOfSeriesRelatedInstances, "");
    std::vector<TSeriesRecord> series;
    scu.Find(UID_FINDStudyRootQueryRetrieveInformationModel, keys, 0, [&](DcmDataset& match) {
        TSeriesRecord r;
        // Taken from the argument and not from the answer, so the record carries the UID that was
        // asked for even if the peer leaves it out.
        r.StudyInstanceUID = studyUid;
        r.SeriesInstanceUID = Text(match, DCM_SeriesInstanceUID);
        r.SeriesNumber = Text(match, DCM_SeriesNumber);
        r.SeriesDescription = Text(match, DCM_SeriesDescription);
        r.Modality = Text(match, DCM_Modality);
        r.NumberOfSeriesRelatedInstances = Count(match, DCM_NumberOfSeriesRelatedInstances);
        if (!r.SeriesInstanceUID.empty())
            series.push_back(std::move(r));
    });
    // By series number (numerically where both are numbers), then UID.
    std::stable_sort(series.begin(), series.end(), [](const TSeriesRecord& a, const TSeriesRecord& b) {
        // The number arrives as text, and sorting it as text would put "10" before "2". Parsing
        // takes leading digits, so "3a" sorts as 3; an empty or unparsable number goes after the
        // numbered series.
        long x = 0, y = 0;
        const auto [ea, ca] = std::from_chars(a.SeriesNumber.data(), a.SeriesNumber.data() + a.SeriesNumber.size(), x);
        const auto [eb, cb] = std::from_chars(b.SeriesNumber.data(), b.SeriesNumber.data() + b.SeriesNumber.size(), y);
        const bool na = ca == std::errc() && !a.SeriesNumber.empty();
        const bool nb = cb == std::errc() && !b.SeriesNumber.empty();
        // Numbered and unnumbered series are kept in two groups. Mixing numeric and UID comparison
        // across them could give a contradictory order, which the sort does not allow.
        if (na != nb)
            return na;
        if (na && x != y)
            return x < y;
        return a.SeriesInstanceUID < b.SeriesInstanceUID;
    });
    return series;
}

std::vector<TSeriesRecord> TDimseClient::FindSeries(const std::string& studyUid)
{
    // Called for its check; the returned value is not needed here. It comes before any network
    // traffic.
    TRetrieveCache::SafeUid(studyUid);
    const std::unique_ptr<TDimseScu> scu = OpenFind();
    auto series = FindSeriesOn(*scu, studyUid);
    scu->Close();
    return series;
}

std::vector<std::string> TDimseClient::FindInstancesOn(TDimseScu& scu, const std::string& studyUid,
                                                       const std::string& seriesUid)
{
    // The SOP Instance UIDs alone: an archive may have to open every file for anything more.
    DcmDataset keys;
    Put(keys, DCM_QueryRetrieveLevel, "IMAGE");
    Put(keys, DCM_StudyInstanceUID, studyUid);
    Put(keys, DCM_SeriesInstanceUID, seriesUid);
    Put(keys, DCM_SOPInstanceUID, "");
    std::vector<std::string> instances;
    scu.Find(UID_FINDStudyRootQueryRetrieveInformationModel, keys, 0, [&](DcmDataset& match) {
        std::string sop = Text(match, DCM_SOPInstanceUID);
        if (!sop.empty())
            instances.push_back(std::move(sop));
    });
    return instances;
}

std::vector<std::string> TDimseClient::FindInstances(const std::string& studyUid, const std::string& seriesUid)
{
    TRetrieveCache::SafeUid(studyUid);
    TRetrieveCache::SafeUid(seriesUid);
    const std::unique_ptr<TDimseScu> scu = OpenFind();
    auto instances = FindInstancesOn(*scu, studyUid, seriesUid);
    scu->Close();
    return instances;
}

// Searches the archive on one association, from study to series to instances, and compares the
// answers with the cache. An empty seriesUid means the whole study. Instances are listed just for
// a series that has a folder in the cache; for others the series' own count will do, which saves a
// search.
TDimseClient::TPlan TDimseClient::Plan(const std::string& studyUid, const std::string& seriesUid,
                                       const TRetrieveCache& cache)
{
    TPlan plan;
    plan.Study = studyUid;
    std::unique_ptr<TDimseScu> scu;
    try {
        scu = OpenFind();
        // The study's SOP classes (PS3.4 C.6.1.1.2: SOP Classes in Study) choose the contexts.
        DcmDataset keys;
        Put(keys, DCM_QueryRetrieveLevel, "STUDY");
        Put(keys, DCM_StudyInstanceUID, studyUid);
        Put(keys, DCM_SOPClassesInStudy, "");
        bool found = false;
        scu->Find(UID_FINDStudyRootQueryRetrieveInformationModel, keys, 1, [&](DcmDataset& match) {
            found = true;
            OFString uid;
            // The attribute holds several values. The index runs on until DCMTK reports that there
            // is no value at that position.
            for (unsigned long k = 0; match.findAndGetOFString(DCM_SOPClassesInStudy, uid, k).good(); ++k)
                if (!uid.empty())
                    plan.SopClasses.push_back(Trimmed(uid.c_str()));
        });
        plan.UnknownClass = plan.SopClasses.empty();
        plan.Listed = true;
        // The search was answered but the study is not there. The plan goes back with Listed set
        // and no series, which Retrieve reports as no instances held, instead of asking for the
        // study blindly.
        if (!found)
            return plan;
        // The series list is complete before the loop starts, so the instance searches inside it
        // can use the same association without overlapping this C-FIND.
        for (const TSeriesRecord& s : FindSeriesOn(*scu, studyUid)) {
            if (!seriesUid.empty() && s.SeriesInstanceUID != seriesUid)
                continue;
            TSeriesPlan sp;
            // The UID comes from the peer and is about to become part of a folder path, so it goes
            // through the check first.
            sp.Uid = TRetrieveCache::SafeUid(s.SeriesInstanceUID);
            std::error_code ec;
            // The overload with an error code does not throw: a folder that cannot be examined
            // counts as absent, and the series is asked for whole.
            if (fs::is_directory(cache.SeriesFolder(studyUid, sp.Uid), ec)) {
                // Part of it may be there: which instances are missing.
                for (const std::string& sop : FindInstancesOn(*scu, studyUid, sp.Uid)) {
                    ++sp.Total;
                    if (!cache.Has(studyUid, sp.Uid, sop))
                        sp.Missing.push_back(sop);
                }
                sp.AllMissing = static_cast<int>(sp.Missing.size()) == sp.Total;
            } else {
                sp.Total = s.NumberOfSeriesRelatedInstances; // -1: not given
                sp.AllMissing = true;
            }
            plan.Series.push_back(std::move(sp));
        }
    } catch (const TArchiveError& e) {
        // A peer that will not answer these searches (a refusal, or a failure status) is asked for
        // the whole study or series instead; one that stopped answering is not asked again.
        if (e.Kind() != TKind::Refused && e.Kind() != TKind::Protocol)
            throw;
        // Listed may already be true when a later search fails, and Series may hold just part of
        // the study. Starting afresh keeps that partial list from being taken for the whole.
        plan = TPlan{};
        plan.Study = studyUid;
        plan.UnknownClass = true;
        return plan;
    }
    scu->Close();
    return plan;
}

// Picks the coarsest requests that fit the plan: one for the study when the cache holds none of
// it, one for a series it holds none of, and lists of instances otherwise. Without a listing there
// is a single request with no expected count.
std::vector<TDimseClient::TRequest> TDimseClient::Requests(const TPlan& plan, const std::string& seriesUid) const
{
    std::vector<TRequest> requests;
    if (!plan.Listed) {
        TRequest r;
        r.Level = seriesUid.empty() ? "STUDY" : "SERIES";
        r.Series = seriesUid;
        requests.push_back(std::move(r));
        return requests;
    }
    const bool allMissing = std::all_of(plan.Series.begin(), plan.Series.end(),
                                        [](const TSeriesPlan& s) { return s.AllMissing; });
    // STUDY level is ruled out when a series was named, because it would bring the other series of
    // the study as well.
    if (seriesUid.empty() && allMissing) {
        TRequest r;
        r.Level = "STUDY";
        r.Expected = plan.Due();
        requests.push_back(std::move(r));
        return requests;
    }
    for (const TSeriesPlan& s : plan.Series) {
        if (s.AllMissing) {
            TRequest r;
            r.Level = "SERIES";
            r.Series = s.Uid;
            r.Expected = s.Total;
            requests.push_back(std::move(r));
            continue;
        }
        // 1200 missing instances make three requests of 500, 500 and 200: in the last one i is
        // 1000, and min(1200, 1500) ends the range at 1200.
        for (size_t i = 0; i < s.Missing.size(); i += kInstancesPerRequest) {
            TRequest r;
            r.Level = "IMAGE";
            r.Series = s.Uid;
            r.Sops.assign(s.Missing.begin() + static_cast<std::ptrdiff_t>(i),
                          s.Missing.begin()
                              + static_cast<std::ptrdiff_t>(std::min(s.Missing.size(), i + kInstancesPerRequest)));
            r.Wanted.insert(r.Sops.begin(), r.Sops.end());
            r.Expected = static_cast<int>(r.Sops.size());
            requests.push_back(std::move(r));
        }
    }
    return requests;
}

namespace {

// Builds the identifier with the unique keys of its level and those above it. At STUDY level the
// series UID is left out, since a key below the level does not belong in the request.
void Identifier(DcmDataset& keys, const std::string& level, const std::string& study, const std::string& series,
                const std::vector<std::string>& sops)
{
    Put(keys, DCM_QueryRetrieveLevel, level);
    Put(keys, DCM_StudyInstanceUID, study);
    if (level != "STUDY")
        Put(keys, DCM_SeriesInstanceUID, series);
    if (level == "IMAGE") {
        std::string list;
        // The backslash is DICOM's value separator, so the UIDs 1.2 and 1.3 become "1.2\1.3", one
        // attribute with two values.
        for (const std::string& sop : sops)
            list += (list.empty() ? "" : "\\") + sop;
        Put(keys, DCM_SOPInstanceUID, list);
    }
}

// Adds one request's tally to the retrieval's outcome.
void Account(const TDimseScu::TTally& tally, int expected, TOutcome& outcome)
{
    outcome.Stored += tally.Stored;
    outcome.BadData += tally.BadData;
    if (outcome.FirstBadData.empty())
        outcome.FirstBadData = tally.FirstBadData;
    outcome.Failed += tally.Failed;
    // The peer's announced total and the sum of its finished sub-operations may disagree, or the
    // first may be absent; the larger is used.
    const int announced = std::max(tally.Announced, tally.Completed + tally.Failed + tally.Warning);
    // The listing and the peer's responses are two views of the same request, so the larger is
    // taken, not the sum. With 10 expected, 8 announced, 7 stored and 1 bad, due is 10 and 2 are
    // missing.
    const int due = std::max(expected, announced);
    if (due >= 0) {
        // The first known figure replaces the -1 with which the outcome starts; adding to it
        // directly would leave the total one short.
        outcome.Expected = std::max(outcome.Expected, 0) + due;
        // Bad objects did arrive and are reported on their own, so they do not count as missing
        // too. The lower bound of 0 keeps surplus instances from hiding a gap in another request.
        outcome.Missing += std::max(0, due - tally.Stored - tally.BadData);
    }
}

// The top hex digit decides for most codes: 0xA702 masks to 0xA000 and is a refusal, 0xB006 masks
// to 0xB000 and is not.
bool IsRefusal(std::uint16_t status)
{
    // Failures of the request itself (PS3.4 C.4.3, C.4.2): out of resources, identifier does not
    // match the SOP class, unable to process, unknown move destination; "Warning" (B000) and
    // "Cancel" (FE00) are not.
    return status != STATUS_Success && (status & 0xF000) != 0xB000 && status != 0xFE00;
}

std::string RefusalText(const std::string& peer, const char* operation, const TDimseScu::TTally& tally)
{
    const bool get = std::string(operation) == "C-GET";
    std::string text = peer + " refused the " + operation + ": "
        + (get ? DU_cgetStatusString(tally.Status) : DU_cmoveStatusString(tally.Status)) + " (status 0x";
    static const char* digits = "0123456789ABCDEF";
    // Writes the 16 bits as four hex digits from the highest down: 0xA801 gives A, 8, 0, 1.
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(tally.Status >> shift) & 0xF];
    text += ")";
    if (!tally.ErrorComment.empty())
        text += ": " + tally.ErrorComment;
    return text;
}

// The retrieval's end: the errors its outcome calls for.
void Conclude(const std::string& peer, const TOutcome& outcome, bool listed, const std::string& what)
{
    // Bad data is reported ahead of missing instances, so the first reason for rejection reaches
    // the user even when both occurred. What was stored before the error is counted in the
    // message.
    if (outcome.BadData > 0)
        throw TArchiveError(TKind::BadData,
                            peer + " sent " + Plural(outcome.BadData, "object that was", "objects that were")
                                + " refused (" + outcome.FirstBadData + "); "
                                + Plural(outcome.Stored, "instance was", "instances were") + " stored");
    if (outcome.Missing > 0) {
        std::string text = peer + " sent " + std::to_string(outcome.Stored) + " of the "
            + std::to_string(outcome.Expected) + " instances it " + (listed ? "listed" : "announced") + ": "
            + Plural(outcome.Missing, "instance is", "instances are") + " missing";
        if (outcome.Failed > 0)
            text += " (" + Plural(outcome.Failed, "sub-operation", "sub-operations") + " failed there)";
        throw TArchiveError(TKind::Incomplete, text);
    }
    // Without a listing an empty result shows up nowhere else: the peer may answer success with
    // zero sub-operations for a UID it does not hold.
    if (!listed && outcome.Stored == 0)
        throw TArchiveError(TKind::Usage, peer + " sent nothing for " + what);
}

[[noreturn]] void Cancelled(const std::string& peer, const TOutcome& outcome)
{
    std::string text = "retrieval from " + peer + " cancelled: " + std::to_string(outcome.Stored);
    if (outcome.Expected >= 0)
        text += " of " + std::to_string(outcome.Expected);
    throw TArchiveError(TKind::Cancelled,
                        text + (outcome.Stored == 1 && outcome.Expected < 0 ? " instance" : " instances") + " stored");
}

} // namespace

// Checks the arguments, plans, and then fetches by the configured method. An empty seriesUid asks
// for the whole study. The result counts the instances stored by this call, not those the cache
// already held.
int TDimseClient::Retrieve(const std::string& studyUid, const std::string& seriesUid, TRetrieveCache& cache,
                           const TRetrieveControl& control)
{
    TRetrieveCache::SafeUid(studyUid);
    if (!seriesUid.empty())
        TRetrieveCache::SafeUid(seriesUid);
    const std::string peer = FServer.Display();
    const bool move = FOptions.Method == TDimseOptions::TRetrieveMethod::Move;
    // Refused before the searches start, since a C-MOVE delivers to a port of ours and could not
    // succeed without one.
    if (move && FServer.StorePort == 0)
        throw TArchiveError(TKind::Usage, "a C-MOVE from " + peer + " needs a port for our storage SCP (StorePort)");
    if (control.Cancelled())
        throw TArchiveError(TKind::Cancelled, "retrieval from " + peer + " cancelled");

    const TPlan plan = Plan(studyUid, seriesUid, cache);
    // all_of is true for an empty list, so a study that was not found and a series UID that the
    // study does not contain end here too.
    if (plan.Listed
        && std::all_of(plan.Series.begin(), plan.Series.end(), [](const TSeriesPlan& s) { return s.Total == 0; }))
        throw TArchiveError(TKind::Usage,
                            peer + " holds no instances of "
                                + (seriesUid.empty() ? "study " + studyUid : "series " + seriesUid));
    // Nothing is left to fetch. The caller still gets one progress call, and no retrieval
    // association is opened.
    if (plan.Listed && plan.Due() == 0) {
        if (control.Progress)
            control.Progress(0, 0);
        return 0;
    }
    // Asked again because the searches in between can take long.
    if (control.Cancelled())
        throw TArchiveError(TKind::Cancelled, "retrieval from " + peer + " cancelled");
    const std::vector<TRequest> requests = Requests(plan, seriesUid);
    if (move)
        return RetrieveByMove(plan, requests, cache, control);
    std::string refusal;
    // An empty result means that C-GET was not offered or was refused with nothing stored. The
    // plan and its requests therefore still hold and serve the C-MOVE below unchanged.
    if (const std::optional<int> stored = RetrieveByGet(plan, requests, cache, control, refusal))
        return *stored;
    // C-GET refused before anything arrived: C-MOVE to our storage SCP where we have one.
    if (FServer.StorePort == 0)
        throw TArchiveError(TKind::Refused, refusal + " (a port for our storage SCP would let it send by C-MOVE)");
    return RetrieveByMove(plan, requests, cache, control);
}

// Receives the instances on the association that carries the request. Returns the number stored,
// or nothing with the reason in refusal when C-MOVE may be tried instead; other failures are
// thrown.
std::optional<int> TDimseClient::RetrieveByGet(const TPlan& plan, const std::vector<TRequest>& requests,
                                               TRetrieveCache& cache, const TRetrieveControl& control,
                                               std::string& refusal)
{
    const std::string peer = FServer.Display();
    std::vector<std::string> classes = plan.SopClasses;
    // Storage classes must be proposed before the peer sends anything. When the archive did not
    // name them, the common ones are proposed as well, as an instance whose class has no context
    // cannot be sent here.
    if (!plan.Listed || plan.UnknownClass)
        classes.insert(classes.end(), CommonStorageClasses().begin(), CommonStorageClasses().end());

    TDimseScu scu(FServer, FOptions);
    scu.AddContext(UID_GETStudyRootQueryRetrieveInformationModel, UncompressedSyntaxes());
    // One of the 128 contexts is taken by the C-GET itself, which leaves 127. The SCP role is
    // needed because the peer sends its C-STOREs to us on this association, the reverse of the
    // usual direction.
    for (const TDimseContext& c : StorageContexts(classes, kMaxContexts - 1))
        scu.AddContext(c.AbstractSyntax, c.TransferSyntaxes, ASC_SC_ROLE_SCP);
    scu.Open("C-GET");
    // Context IDs are odd numbers from 1, so 0 means that the peer did not accept this one.
    if (scu.Accepted(UID_GETStudyRootQueryRetrieveInformationModel) == 0) {
        scu.Close();
        refusal = peer + " does not offer C-GET";
        return std::nullopt;
    }

    TOutcome outcome;
    // Computed once for the whole retrieval, so progress runs towards one total across the
    // requests.
    const int listed = plan.Listed ? plan.Due() : -1;
    for (const TRequest& request : requests) {
        DcmDataset keys;
        Identifier(keys, request.Level, plan.Study, request.Series, request.Sops);
        const TDimseScu::TTarget target = RequestTarget(cache, plan.Study, request.Series,
                                                        request.Level == "IMAGE" ? &request.Wanted : nullptr, control,
                                                        outcome.Stored, listed);
        const TDimseScu::TTally tally = scu.Get(keys, target);
        if (tally.Cancelled) {
            // After a final response the association is idle and can be released. Without one the
            // peer may still be sending, so it is aborted.
            if (tally.Final)
                scu.Close();
            else
                scu.Abort();
            Account(tally, request.Expected, outcome);
            // Account has added up just the requests made so far. Cancelled in the first 500 of
            // 1200, the message should say "of 1200".
            outcome.Expected = listed >= 0 ? listed : outcome.Expected;
            Cancelled(peer, outcome);
        }
        // Falling back is allowed just while nothing has been stored and this request brought no
        // object. A refusal after that goes to Account, and its instances are reported as missing.
        if (tally.Final && IsRefusal(tally.Status) && tally.Stored == 0 && tally.BadData == 0 && outcome.Stored == 0
            && tally.Completed == 0) {
            scu.Close();
            refusal = RefusalText(peer, "C-GET", tally);
            return std::nullopt;
        }
        Account(tally, request.Expected, outcome);
    }
    scu.Close();
    // Summed per request, the total can fall below the listing; the listed count is the lower
    // bound for the message.
    if (listed >= 0)
        outcome.Expected = std::max(outcome.Expected, listed);
    Conclude(peer, outcome, plan.Listed, "the C-GET");
    return outcome.Stored;
}

// Asks the peer to send the instances to our own storage SCP over a separate association. Two
// connections are thus in play: scu carries the request and its responses, scp takes in the
// objects.
int TDimseClient::RetrieveByMove(const TPlan& plan, const std::vector<TRequest>& requests, TRetrieveCache& cache,
                                 const TRetrieveControl& control)
{
    const std::string peer = FServer.Display();
    std::vector<std::string> classes = plan.SopClasses;
    TDimseStoreScp scp(FServer.StorePort, FServer.CallingAet, classes, cache, FOptions);
    // Listening starts before the request goes out, because the peer may connect back as soon as
    // it has read the C-MOVE.
    scp.Start();

    TDimseScu scu(FServer, FOptions);
    scu.AddContext(UID_MOVEStudyRootQueryRetrieveInformationModel, UncompressedSyntaxes());
    scu.Open("C-MOVE");

    TOutcome outcome;
    const int listed = plan.Listed ? plan.Due() : -1;
    for (const TRequest& request : requests) {
        DcmDataset keys;
        Identifier(keys, request.Level, plan.Study, request.Series, request.Sops);
        const TDimseScu::TTarget target = RequestTarget(cache, plan.Study, request.Series,
                                                        request.Level == "IMAGE" ? &request.Wanted : nullptr, control,
                                                        outcome.Stored, listed);
        // The SCP must know which study, series and instances to accept before Move lets the peer
        // start sending.
        scp.Expect(target.Expected, target.Wanted);
        // The destination is our AE title, not an address: the peer looks up host and port in its
        // own configuration, which must match the port the SCP listens on.
        const TDimseScu::TTally tally = scu.Move(FServer.CallingAet, keys, scp, target);
        if (tally.Cancelled) {
            if (tally.Final)
                scu.Close();
            else
                scu.Abort();
            scp.Stop();
            Account(tally, request.Expected, outcome);
            outcome.Expected = listed >= 0 ? listed : outcome.Expected;
            Cancelled(peer, outcome);
        }
        // No other method is left to try, so a refusal is thrown here and not returned as in
        // RetrieveByGet.
        if (tally.Final && IsRefusal(tally.Status) && tally.Completed == 0 && tally.Stored == 0) {
            scu.Close();
            throw TArchiveError(TKind::Refused,
                                RefusalText(peer, "C-MOVE", tally)
                                    + (tally.Status == 0xA801 ? " (it does not know our AE title " + FServer.CallingAet
                                               + " as a destination)"
                                                              : std::string()));
        }
        Account(tally, request.Expected, outcome);
    }
    // The request's association ends first and the listener after it, so the SCP stays up as long
    // as a C-MOVE can be running.
    scu.Close();
    scp.Stop();
    if (listed >= 0)
        outcome.Expected = std::max(outcome.Expected, listed);
    Conclude(peer, outcome, plan.Listed, "the C-MOVE");
    return outcome.Stored;
}

} // namespace calyxa::archive
