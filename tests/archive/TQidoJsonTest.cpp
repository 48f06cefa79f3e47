// The QIDO-RS answers read into records: Orthanc's own layout, the DICOM JSON model's variants (a
// name's groups, numbers as strings, null values), and answers that are not DICOM JSON.
#include "TArchiveError.h"
#include "TQidoJson.h"

#include <gtest/gtest.h>

#include <string>

namespace calyxa::archive {
namespace {

// A view, not a copy: the string must outlive its use. A temporary passed straight into a call
// lives until that call's full expression ends, which is enough for the parsers here.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(TQidoJson, StudiesWithEveryField)
{
    // The first study mixes the forms a server may send: an element with no Value, a null in
    // Value, two modalities, a name with two groups, and one count as a number beside another as a
    // string. The second has nothing but its UID.
    const std::string body = R"([{
        "00080020": {"vr": "DA", "Value": ["20040119"]},
        "00080030": {"vr": "TM", "Value": ["072730"]},
        "00080050": {"vr": "SH"},
        "00080061": {"vr": "CS", "Value": ["CT", "PT"]},
        "00081030": {"vr": "LO", "Value": ["e+1"]},
        "00100010": {"vr": "PN", "Value": [{"Alphabetic": "Yamada^Tarou", "Ideographic": "山田^太郎"}]},
        "00100020": {"vr": "LO", "Value": ["1CT1"]},
        "00100030": {"vr": "DA", "Value": [null]},
        "0020000D": {"vr": "UI", "Value": ["1.2.3"]},
        "00201206": {"vr": "IS", "Value": [2]},
        "00201208": {"vr": "IS", "Value": ["17"]}
    }, {"0020000D": {"vr": "UI", "Value": ["1.2.4"]}}])";
    const auto studies = TQidoJson::Studies(Bytes(body), "http://pacs");
    // Asserted because both records are indexed below.
    ASSERT_EQ(studies.size(), 2u);
    const TStudyRecord& s = studies[0];
    // Of the name's two groups the alphabetic one is taken.
    EXPECT_EQ(s.PatientName, "Yamada^Tarou");
    EXPECT_EQ(s.PatientID, "1CT1");
    // A null value reads as empty text, the same as the accession number, whose element has no
    // Value at all.
    EXPECT_EQ(s.PatientBirthDate, "");
    EXPECT_EQ(s.StudyInstanceUID, "1.2.3");
    EXPECT_EQ(s.StudyDate, "20040119");
    EXPECT_EQ(s.StudyTime, "072730");
    EXPECT_EQ(s.StudyDescription, "e+1");
    EXPECT_EQ(s.AccessionNumber, "");
    // Several values are joined with a backslash, DICOM's own separator; the literal's two stand
    // for one, giving CT\PT.
    EXPECT_EQ(s.ModalitiesInStudy, "CT\\PT");
    EXPECT_EQ(s.NumberOfStudyRelatedSeries, 2);
    EXPECT_EQ(s.NumberOfStudyRelatedInstances, 17);
    EXPECT_EQ(studies[1].PatientName, "");
    // A count the server did not send is -1, which keeps it apart from a real count of 0.
    EXPECT_EQ(studies[1].NumberOfStudyRelatedInstances, -1);
}

TEST(TQidoJson, SeriesAndInstances)
{
    const auto series = TQidoJson::Series(Bytes(R"([{"0020000D": {"vr": "UI", "Value": ["1.2"]},
        "0020000E": {"vr": "UI", "Value": ["1.2.1"]}, "00200011": {"vr": "IS", "Value": [3]},
        "0008103E": {"vr": "LO", "Value": ["AXIAL"]}, "00080060": {"vr": "CS", "Value": ["MR"]},
        "00201209": {"vr": "IS", "Value": [12]}}])"),
                                          "s");
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].StudyInstanceUID, "1.2");
    EXPECT_EQ(series[0].SeriesInstanceUID, "1.2.1");
    // The series number stays text even when it comes as the JSON number 3, unlike the instance
    // count below, which becomes an integer.
    EXPECT_EQ(series[0].SeriesNumber, "3");
    EXPECT_EQ(series[0].SeriesDescription, "AXIAL");
    EXPECT_EQ(series[0].Modality, "MR");
    EXPECT_EQ(series[0].NumberOfSeriesRelatedInstances, 12);

    const auto instances = TQidoJson::Instances(
        Bytes(R"([{"00080018": {"vr": "UI", "Value": ["1.2.1.7"]}, "0020000E": {"vr": "UI", "Value": ["1.2.1"]}}])"),
        "s");
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].SOPInstanceUID, "1.2.1.7");
    EXPECT_EQ(instances[0].SeriesInstanceUID, "1.2.1");
    // 204 No Content, and an empty array: nothing found.
    EXPECT_TRUE(TQidoJson::Studies({}, "s").empty());
    EXPECT_TRUE(TQidoJson::Studies(Bytes("[]"), "s").empty());
}

TEST(TQidoJson, WhatIsNotDicomJsonIsAProtocolErrorNamingTheServer)
{
    // Most rows that test another element carry a valid study UID, so the fault named is the one
    // reached and not the missing UID. The huge count, 99999999999, is a proper number but does
    // not fit a 32-bit integer, whose largest value is 2147483647; it must be refused and not
    // wrapped.
    const struct {
        const char* Name;
        std::string Body;
        const char* Error;
    } cases[] = {
        {"cut short", R"([{"0020000D": {"vr": "UI", "Value": ["1.2)", "malformed JSON"},
        {"HTML", "<html>Login</html>", "malformed JSON"},
        {"an object", R"({"0020000D": {}})", "not an array of data sets"},
        {"an item that is not an object", "[1]", "item 0 is not a data set"},
        {"an element that is not an object", R"([{"0020000D": "1.2"}])", "0020000D that is not an object"},
        {"a Value that is not an array", R"([{"0020000D": {"vr": "UI", "Value": "1.2"}}])", "Value is not an array"},
        {"a value that is an array", R"([{"0020000D": {"vr": "UI", "Value": [["1.2"]]}}])", "a kind DICOM JSON"},
        {"a name that is not text", R"([{"0020000D": {"Value": ["1"]}, "00100010": {"Value": [{"Alphabetic": 5}]}}])",
         "name is not text"},
        {"a count that is no number", R"([{"0020000D": {"Value": ["1"]}, "00201208": {"Value": ["many"]}}])",
         "not a count"},
        {"a negative count", R"([{"0020000D": {"Value": ["1"]}, "00201208": {"Value": [-3]}}])", "not a count"},
        {"a huge count", R"([{"0020000D": {"Value": ["1"]}, "00201208": {"Value": ["99999999999"]}}])", "not a count"},
        {"a study without its UID", R"([{"00100020": {"Value": ["x"]}}])", "without its StudyInstanceUID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // The result is dropped since the call has to throw. The server's name is passed in
            // only to appear in the message.
            TQidoJson::Studies(Bytes(c.Body), "http://pacs.example/dicom-web");
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TArchiveError::TKind::Protocol);
            const std::string what = e.what();
            EXPECT_NE(what.find(c.Error), std::string::npos) << what;
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the server and not merely that it mentions it.
            EXPECT_EQ(what.rfind("http://pacs.example/dicom-web answered the search with ", 0), 0u) << what;
        }
    }
}

} // namespace
} // namespace calyxa::archive
