// The archives the user keeps: their round trip through the settings file, which never holds a
// secret, their rules, and the secrets' store without a secret service (kept for the session only).
#include "TArchiveList.h"
#include "TArchiveLogin.h"
#include "TSecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace calyxa::archive {
namespace {

// Only the fields a DICOMweb archive uses are set; the rest, such as the port and the AE titles,
// keep the defaults of TArchiveServer. Nothing is checked here, so the problem cases below can
// pass a blank name, a bad URL or a missing user.
TArchiveServer Web(const char* name, const char* url, TArchiveServer::TAuth auth, const char* user, const char* secret)
{
    TArchiveServer s;
    s.Kind = TArchiveServer::TKind::DicomWeb;
    s.Name = name;
    s.BaseUrl = url;
    s.Auth = auth;
    s.User = user;
    s.Secret = secret;
    return s;
}

// CallingAet and StorePort are the same for every peer, so the round trip can compare them with
// fixed values. A case that needs another value changes the result through With.
TArchiveServer Dimse(const char* name, const char* aet, const char* host, std::uint16_t port)
{
    TArchiveServer s;
    s.Kind = TArchiveServer::TKind::Dimse;
    s.Name = name;
    s.CalledAet = aet;
    s.Host = host;
    s.Port = port;
    s.CallingAet = "VIEWER1";
    s.StorePort = 11113;
    return s;
}

TEST(ArchiveList, RoundTripThroughTheSettingsFileWithoutASecret)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Calyxa.conf"));
    TArchiveList list;
    const std::string web = list.Add(Web("Research PACS", "https://pacs.example.org/dicom-web",
                                         TArchiveServer::TAuth::Basic, "ann", "s3cret-Passw0rd"));
    const std::string bearer = list.Add(
        Web("Cloud", "http://10.0.0.5:8042/dicom-web", TArchiveServer::TAuth::Bearer, "", "eyJ-bearer-token"));
    const std::string dimse = list.Add(Dimse("Ward", "ORTHANC", "127.0.0.1", 4242));
    EXPECT_NE(web, bearer);
    EXPECT_TRUE(list.Find(web)->Server.Secret.empty()); // dropped when added
    {
        // The inner block ends the life of this QSettings before the file is opened raw: its
        // destructor writes pending changes, and without that the searches below could run over an
        // old or missing file.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ThumbSize"), 120); // the window's own settings stay
        list.Save(settings);
    }
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // A search for a fragment also catches a secret that was written only in part.
    EXPECT_FALSE(text.contains("s3cret")) << text.constData();
    EXPECT_FALSE(text.contains("eyJ-bearer")) << text.constData();
    // The counterpart of the two searches above: it proves that the entries did reach the file, so
    // the missing secrets are not just the result of an empty one.
    EXPECT_TRUE(text.contains("pacs.example.org")) << text.constData();

    QSettings settings(file, QSettings::IniFormat);
    TArchiveList back;
    back.Load(settings);
    EXPECT_EQ(settings.value(QStringLiteral("ThumbSize")).toInt(), 120);
    ASSERT_EQ(back.Entries().size(), 3u);
    // The ids come from the first list, so this lookup works only if Save and Load carry the ids
    // along with the fields.
    const TArchiveServer& w = back.Find(web)->Server;
    EXPECT_EQ(w.Kind, TArchiveServer::TKind::DicomWeb);
    EXPECT_EQ(w.Name, "Research PACS");
    EXPECT_EQ(w.BaseUrl, "https://pacs.example.org/dicom-web");
    EXPECT_EQ(w.Auth, TArchiveServer::TAuth::Basic);
    EXPECT_EQ(w.User, "ann");
    EXPECT_TRUE(w.Secret.empty());
    EXPECT_EQ(back.Find(bearer)->Server.Auth, TArchiveServer::TAuth::Bearer);
    const TArchiveServer& d = back.Find(dimse)->Server;
    EXPECT_EQ(d.Kind, TArchiveServer::TKind::Dimse);
    // Display joins the called AE title, host and port as title@host:port.
    EXPECT_EQ(d.Display(), "ORTHANC@127.0.0.1:4242");
    EXPECT_EQ(d.CallingAet, "VIEWER1");
    EXPECT_EQ(d.StorePort, 11113);

    // Edited and removed entries keep their ids; a shorter list leaves no stale rows behind.
    ASSERT_TRUE(back.Replace(dimse, Dimse("Ward 2", "PACS2", "pacs2", 104)));
    ASSERT_TRUE(back.Remove(bearer));
    // Removing an id that is already gone is reported by the return value and changes nothing.
    EXPECT_FALSE(back.Remove(bearer));
    // These settings still hold the three entries of the first save, so two entries are written
    // over three.
    back.Save(settings);
    TArchiveList again;
    again.Load(settings);
    ASSERT_EQ(again.Entries().size(), 2u);
    EXPECT_EQ(again.Find(dimse)->Server.Name, "Ward 2");
    EXPECT_EQ(again.Find(bearer), nullptr);
}

TEST(ArchiveList, CacheCapFromTheSettings)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("c.conf")), QSettings::IniFormat);
    // Nothing is stored yet, so this is the default: 2 << 30 = 2147483648 bytes.
    EXPECT_EQ(TArchiveList::CacheCap(settings), 2ull << 30);
    settings.setValue(QStringLiteral("ArchiveCacheMB"), 500);
    // The setting counts units of 1 << 20 bytes: 500 becomes 524288000.
    EXPECT_EQ(TArchiveList::CacheCap(settings), 500ull << 20);
    settings.setValue(QStringLiteral("ArchiveCacheMB"), 0);
    EXPECT_EQ(TArchiveList::CacheCap(settings), 0u); // no cap
    // Text that is no number has to give the default again. A plain conversion to int would yield
    // 0, and 0 means no cap.
    settings.setValue(QStringLiteral("ArchiveCacheMB"), QStringLiteral("lots"));
    EXPECT_EQ(TArchiveList::CacheCap(settings), 2ull << 30);
}

struct TProblemCase {
    const char* Name;
    TArchiveServer Server;
    const char* Problem; // a part of it; empty when the server can be kept
};

class ArchiveListProblem : public ::testing::TestWithParam<TProblemCase> { };

TEST_P(ArchiveListProblem, NamesTheField)
{
    TArchiveList list;
    // This entry gives the NameTaken case something to collide with; the other cases use different
    // names.
    const std::string other = list.Add(Web("Taken", "http://h/dicom-web", TArchiveServer::TAuth::None, "", ""));
    const std::string problem = list.Problem(GetParam().Server);
    // The empty case needs its own exact comparison, because a search for an empty string succeeds
    // in any text and would let every problem pass. Problem must not be null, as its first
    // character is read here.
    if (!*GetParam().Problem)
        EXPECT_EQ(problem, "");
    else
        EXPECT_NE(problem.find(GetParam().Problem), std::string::npos) << problem;
    // An entry keeps its own name when edited.
    EXPECT_EQ(list.Problem(list.Find(other)->Server, other), "");
}

// Works on its own copy and returns it, so a case can alter one field inside the value list. The
// change is a plain function pointer, which only a lambda without captures converts to.
TArchiveServer With(TArchiveServer s, void (*change)(TArchiveServer&))
{
    change(s);
    return s;
}

// Each case breaks one rule and expects a fragment of the message, mostly with the field's name in
// front. A name of one space counts as none. LongAet has 17 characters, one more than the limit of
// 16, while ME\YOU has only six, so it is the backslash that is refused. WebIsFine has no token,
// which shows that a missing secret is no problem. The lambda at the end turns Name into the
// test's suffix, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Archive, ArchiveListProblem,
    ::testing::Values(
        TProblemCase{"WebIsFine", Web("A", "https://pacs/dicom-web", TArchiveServer::TAuth::Bearer, "", ""), ""},
        TProblemCase{"DimseIsFine", Dimse("B", "ORTHANC", "127.0.0.1", 4242), ""},
        TProblemCase{"NoName", Web(" ", "http://h", TArchiveServer::TAuth::None, "", ""),
                     "Name: give the archive a name"},
        TProblemCase{"NameTaken", Web("Taken", "http://x", TArchiveServer::TAuth::None, "", ""),
                     "another archive is called"},
        TProblemCase{"FtpUrl", Web("A", "ftp://h/x", TArchiveServer::TAuth::None, "", ""),
                     "URL: a DICOMweb service's URL starts with http"},
        TProblemCase{"NoHost", Web("A", "http:///dicom-web", TArchiveServer::TAuth::None, "", ""),
                     "URL: the URL names no host"},
        TProblemCase{"PasswordInUrl", Web("A", "http://ann:pw@h/dicom-web", TArchiveServer::TAuth::None, "", ""),
                     "not in the URL"},
        TProblemCase{"BasicWithoutUser", Web("A", "http://h", TArchiveServer::TAuth::Basic, "", "pw"),
                     "User: basic authentication"},
        TProblemCase{"LongAet", Dimse("A", "ABCDEFGHIJKLMNOPQ", "h", 104), "Called AE title: an AE title has 1 to 16"},
        TProblemCase{"NoAet", Dimse("A", "", "h", 104), "Called AE title: give the AE title"},
        TProblemCase{"BackslashAet",
                     With(Dimse("A", "PACS", "h", 104), [](TArchiveServer& s) { s.CallingAet = "ME\\YOU"; }),
                     "Our AE title"},
        TProblemCase{"NoHostDimse", Dimse("A", "PACS", "", 104), "Host:"},
        TProblemCase{"PortZero", Dimse("A", "PACS", "h", 0), "Port: a port from 1 to 65535"}),
    [](const auto& c) { return std::string(c.param.Name); });

TEST(SecretStore, WithoutASecretServiceSecretsLastTheSession)
{
    // The build machines and the tests have no secret service: the store says so, keeps what it is
    // given in memory and writes it nowhere.
    for (const auto backend : {TSecretStore::TBackend::SecretService, TSecretStore::TBackend::MemoryOnly}) {
        TSecretStore store(backend, "calyxa-test");
        EXPECT_EQ(store.Find("a"), std::nullopt);
        // With the SecretService backend these checks run only when no session bus address is set,
        // since a reachable bus might offer a working service.
        if (backend == TSecretStore::TBackend::MemoryOnly || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            // False says that the secret was not stored lastingly; the lookup after this block
            // still finds it in memory.
            EXPECT_FALSE(store.Store("a", "pw-1"));
            EXPECT_FALSE(store.ServiceUsable());
            EXPECT_FALSE(store.ServiceProblem().empty());
        }
        EXPECT_EQ(store.Find("a"), "pw-1");
        store.Remember("b", "typed");
        EXPECT_EQ(store.Find("b"), "typed");
        store.Forget("a", true);
        EXPECT_EQ(store.Find("a"), std::nullopt);
        // Another session (a new store) has nothing.
        TSecretStore next(TSecretStore::TBackend::MemoryOnly, "calyxa-test");
        // The first store is still alive here, so this also shows that the memory belongs to one
        // store object and is not shared.
        EXPECT_EQ(next.Find("b"), std::nullopt);
    }
}

TEST(ArchiveLogin, WithoutASecretServiceTheUserIsAskedOnceASession)
{
    TSecretStore store(TSecretStore::TBackend::MemoryOnly);
    std::vector<std::string> prompts;
    std::optional<std::string> answer = "typed-pw";
    // Both variables are captured by reference: assigning to answer later in the test changes what
    // the user replies, and nullopt stands for declining.
    TArchiveLogin login(store, [&](const std::string& prompt) {
        prompts.push_back(prompt);
        return answer;
    });
    TArchiveList list;
    const std::string id = list.Add(
        Web("Research", "http://h:8042/dicom-web", TArchiveServer::TAuth::Basic, "ann", ""));
    // A copy, so it does not depend on the list, which grows further down. It holds no secret, so
    // each one seen below comes from the login.
    const TArchiveList::TEntry entry = *list.Find(id);

    EXPECT_EQ(login.Server(entry)->Secret, "typed-pw");
    // The second call is answered from the session's memory, which the count of one prompt
    // confirms.
    EXPECT_EQ(login.Server(entry)->Secret, "typed-pw");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Password of ann for Research (http://h:8042/dicom-web)");

    // Refused by the archive: asked again, and a user who declines starts nothing.
    login.Refused(id);
    answer = std::nullopt;
    EXPECT_EQ(login.Server(entry), std::nullopt);
    EXPECT_EQ(prompts.size(), 2u);

    // A secret given in the archive's settings is not asked for; archives without authentication
    // and DIMSE peers never are.
    EXPECT_FALSE(login.Keep(id, "from-settings"));
    // The answer is still nullopt, so this secret can only come from Keep, although Keep returned
    // false for want of a lasting store.
    EXPECT_EQ(login.Server(entry)->Secret, "from-settings");
    for (const TArchiveServer& s :
         {Web("Open", "http://h", TArchiveServer::TAuth::None, "", ""), Dimse("D", "PACS", "h", 104)}) {
        const std::string other = list.Add(s);
        EXPECT_TRUE(login.Server(*list.Find(other))->Secret.empty());
    }
    // Still two prompts: neither the kept secret nor the two archives in the loop caused a
    // question.
    EXPECT_EQ(prompts.size(), 2u);
    const std::string bearer = list.Add(Web("Cloud", "https://c/dicom-web", TArchiveServer::TAuth::Bearer, "", ""));
    answer = "tok";
    EXPECT_EQ(login.Server(*list.Find(bearer))->Secret, "tok");
    // A bearer archive is asked for a token and the prompt names no user, unlike the password
    // prompt above.
    EXPECT_EQ(prompts.back(), "Token for Cloud (https://c/dicom-web)");
    login.Drop(id);
    answer = std::nullopt;
    // Drop has removed the kept secret, so the login must ask again, and the declined prompt
    // leaves no server to use.
    EXPECT_EQ(login.Server(entry), std::nullopt);
}

} // namespace
} // namespace calyxa::archive

int main(int argc, char** argv)
{
    // The application object is created before the first test and outlives the last one, as parts
    // of Qt rely on it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
