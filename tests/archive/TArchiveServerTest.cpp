/*
 * Checks how the text a user types for an archive server becomes a TArchiveServer, and which texts
 * are refused. Accepted texts form a table that one parameterised test runs through Parse,
 * comparing the fields of the result. Refused texts run through a loop that expects a Usage error
 * quoting the text.
 */
#include "TArchiveError.h"
#include "TArchiveServer.h"

#include <gtest/gtest.h>

namespace calyxa::archive {
namespace {

struct TServerCase {
    const char* Text;
    TArchiveServer::TKind Kind;
    const char* Display; // BaseUrl or AET@host:port
    const char* User;
    const char* Secret;
};

class ServerText : public ::testing::TestWithParam<TServerCase> { };

TEST_P(ServerText, ParsesAsAUserWritesIt)
{
    const TServerCase& c = GetParam();
    const TArchiveServer s = TArchiveServer::Parse(c.Text);
    EXPECT_EQ(s.Kind, c.Kind);
    EXPECT_EQ(s.Display(), c.Display);
    EXPECT_EQ(s.User, c.User);
    EXPECT_EQ(s.Secret, c.Secret);
    // The authentication follows from the user name alone: "bob" with an empty secret still
    // expects Basic.
    EXPECT_EQ(s.Auth, *c.User ? TArchiveServer::TAuth::Basic : TArchiveServer::TAuth::None);
}

// The secret "p%40ss:w" is split off at the first colon after the user and then decoded to
// "p@ss:w".
INSTANTIATE_TEST_SUITE_P(
    Archive, ServerText,
    ::testing::Values(
        TServerCase{"ORTHANC@127.0.0.1:4242", TArchiveServer::TKind::Dimse, "ORTHANC@127.0.0.1:4242", "", ""},
        TServerCase{"A B@pacs.example.org:104", TArchiveServer::TKind::Dimse, "A B@pacs.example.org:104", "", ""},
        TServerCase{"http://127.0.0.1:8042/dicom-web/", TArchiveServer::TKind::DicomWeb,
                    "http://127.0.0.1:8042/dicom-web", "", ""},
        TServerCase{"https://ann:p%40ss:w@pacs.example.org/dicom-web", TArchiveServer::TKind::DicomWeb,
                    "https://pacs.example.org/dicom-web", "ann", "p@ss:w"},
        TServerCase{"http://bob@host:8042", TArchiveServer::TKind::DicomWeb, "http://host:8042", "bob", ""}));

TEST(ServerText, RefusesWhatCannotBeAServer)
{
    // Ports 0 and 65536 lie just outside the valid range, and the 17-letter title is one over
    // DICOM's limit of 16.
    for (const char* text :
         {"", "pacs", "ftp://host/x", "http://", "@host:104", "AET@host", "AET@host:0", "AET@host:65536",
          "AET@host:12x", "AET@:104", "ABCDEFGHIJKLMNOPQ@host:104", "A\\B@host:104"}) {
        try {
            TArchiveServer::Parse(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TArchiveError::TKind::Usage) << text;
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace calyxa::archive
