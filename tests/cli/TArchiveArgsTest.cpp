// The archive commands' arguments: the secret from the environment, the date ranges, the exit codes.
#include "TArchiveArgs.h"

#include <gtest/gtest.h>

namespace calyxa::cli {
namespace {

using archive::TArchiveServer;

// The order of precedence: a user in the URL means Basic, with the password from the URL before
// the one from the environment, and the token is then ignored. Without a user a token means
// Bearer, and an empty token counts as none. In ORTHANC@h:4242 the part before the @ is not a
// user, so neither secret is applied.
TEST(TArchiveArgs, SecretFromTheEnvironment)
{
    const struct {
        const char* Text;
        const char* Password;
        const char* Token;
        TArchiveServer::TAuth Auth;
        const char* User;
        const char* Secret;
    } cases[] = {
        {"http://h/dicom-web", nullptr, nullptr, TArchiveServer::TAuth::None, "", ""},
        {"http://u:p@h/dicom-web", "env", "tok", TArchiveServer::TAuth::Basic, "u", "p"},
        {"http://u@h/dicom-web", "env", "tok", TArchiveServer::TAuth::Basic, "u", "env"},
        {"http://u@h/dicom-web", nullptr, nullptr, TArchiveServer::TAuth::Basic, "u", ""},
        {"http://h/dicom-web", "env", "tok", TArchiveServer::TAuth::Bearer, "", "tok"},
        {"http://h/dicom-web", "env", "", TArchiveServer::TAuth::None, "", ""},
        {"ORTHANC@h:4242", "env", "tok", TArchiveServer::TAuth::None, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TArchiveServer s = TArchiveArgs::Server(c.Text, c.Password, c.Token);
        EXPECT_EQ(s.Auth, c.Auth);
        EXPECT_EQ(s.User, c.User);
        EXPECT_EQ(s.Secret, c.Secret);
    }
    // A scheme the archive code does not know is refused with an exception, not returned as a
    // server without credentials.
    EXPECT_THROW(TArchiveArgs::Server("ftp://h", nullptr, nullptr), archive::TArchiveError);
}

// A single day sets both ends, and an open end comes back as an empty string. Refused are a range
// with no end at all, month 13, day 0, ends in the wrong order and a third date.
TEST(TArchiveArgs, DateRanges)
{
    const struct {
        const char* Text;
        bool Ok;
        const char* From;
        const char* To;
    } cases[] = {
        {"20240102", true, "20240102", "20240102"},
        {"20240101-20241231", true, "20240101", "20241231"},
        {"20240101-", true, "20240101", ""},
        {"-20241231", true, "", "20241231"},
        {"-", false, "", ""},
        {"2024", false, "", ""},
        {"20241301", false, "", ""},
        {"20240100", false, "", ""},
        {"20241231-20240101", false, "", ""},
        {"2024010x", false, "", ""},
        {"20240101-20240102-20240103", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Filled with a mark so that an open end, which must be set to empty, differs from one
        // that was left unwritten.
        std::string from = "?", to = "?";
        EXPECT_EQ(TArchiveArgs::DateRange(c.Text, from, to), c.Ok);
        // After a refusal the ends are not checked, so a caller must not rely on them.
        if (c.Ok) {
            EXPECT_EQ(from, c.From);
            EXPECT_EQ(to, c.To);
        }
    }
}

TEST(TArchiveArgs, ExitCodes)
{
    using TKind = archive::TArchiveError::TKind;
    EXPECT_EQ(TArchiveArgs::CodeOf(TKind::Usage), ExitCode::Usage);
    // Compared as plain numbers because scripts see these values: renumbering the enumeration has
    // to fail here.
    EXPECT_EQ(static_cast<int>(TArchiveArgs::CodeOf(TKind::Unreachable)), 69);
    EXPECT_EQ(static_cast<int>(TArchiveArgs::CodeOf(TKind::Timeout)), 69);
    EXPECT_EQ(static_cast<int>(TArchiveArgs::CodeOf(TKind::Refused)), 77);
    for (const TKind k : {TKind::Protocol, TKind::BadData, TKind::Incomplete})
        EXPECT_EQ(TArchiveArgs::CodeOf(k), ExitCode::DataError);
    EXPECT_EQ(TArchiveArgs::CodeOf(TKind::Storage), ExitCode::CannotCreate);
}

} // namespace
} // namespace calyxa::cli
