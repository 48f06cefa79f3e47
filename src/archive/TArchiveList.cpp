#include "TArchiveList.h"

#include "TArchiveError.h"

#include <QSettings>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace calyxa::archive {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string S(const QVariant& v) { return v.toString().toStdString(); }

const char* AuthName(TArchiveServer::TAuth auth)
{
    switch (auth) {
    case TArchiveServer::TAuth::Basic: return "basic";
    case TArchiveServer::TAuth::Bearer: return "bearer";
    case TArchiveServer::TAuth::None: break;
    }
    return "none";
}

// The parser's complaint without its opening ("\"x\" is not an archive: ").
std::string ParseProblem(const std::string& text)
{
    try {
        TArchiveServer::Parse(text);
        return {};
    } catch (const TArchiveError& e) {
        const std::string what = e.what();
        const size_t colon = what.find(": ");
        return colon == std::string::npos ? what : what.substr(colon + 2);
    }
}

std::string AetProblem(const char* field, const std::string& aet)
{
    if (aet.empty())
        return std::string(field) + ": give the AE title";
    if (aet.size() > 16)
        return std::string(field) + ": an AE title has 1 to 16 characters";
    for (const char c : aet)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return std::string(field) + ": an AE title holds letters, digits and punctuation, no backslash";
    return {};
}

} // namespace

void TArchiveList::Load(QSettings& settings)
{
    fEntries.clear();
    const int n = settings.beginReadArray(QStringLiteral("Archives"));
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        TEntry e;
        e.Id = S(settings.value(QStringLiteral("Id")));
        const QString kind = settings.value(QStringLiteral("Kind")).toString();
        if (e.Id.empty() || (kind != QStringLiteral("dicomweb") && kind != QStringLiteral("dimse")))
            continue;
        TArchiveServer& s = e.Server;
        s.Kind = kind == QStringLiteral("dimse") ? TArchiveServer::TKind::Dimse : TArchiveServer::TKind::DicomWeb;
        s.Name = S(settings.value(QStringLiteral("Name")));
        s.BaseUrl = S(settings.value(QStringLiteral("BaseUrl")));
        const QString auth = settings.value(QStringLiteral("Auth")).toString();
        s.Auth = auth == QStringLiteral("basic") ? TArchiveServer::TAuth::Basic
            : auth == QStringLiteral("bearer")   ? TArchiveServer::TAuth::Bearer
                                                 : TArchiveServer::TAuth::None;
        s.User = S(settings.value(QStringLiteral("User")));
        s.CalledAet = S(settings.value(QStringLiteral("CalledAet")));
        s.Host = S(settings.value(QStringLiteral("Host")));
        s.Port = static_cast<std::uint16_t>(std::clamp(settings.value(QStringLiteral("Port")).toInt(), 0, 65535));
        s.CallingAet = S(settings.value(QStringLiteral("CallingAet"), QStringLiteral("CALYXA")));
        s.StorePort = static_cast<std::uint16_t>(
            std::clamp(settings.value(QStringLiteral("StorePort")).toInt(), 0, 65535));
        fEntries.push_back(std::move(e));
    }
    settings.endArray();
}

void TArchiveList::Save(QSettings& settings) const
{
    settings.remove(QStringLiteral("Archives"));
    settings.beginWriteArray(QStringLiteral("Archives"), static_cast<int>(fEntries.size()));
    for (size_t i = 0; i < fEntries.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        const TArchiveServer& s = fEntries[i].Server;
        const bool dimse = s.Kind == TArchiveServer::TKind::Dimse;
        settings.setValue(QStringLiteral("Id"), Q(fEntries[i].Id));
        settings.setValue(QStringLiteral("Kind"), dimse ? QStringLiteral("dimse") : QStringLiteral("dicomweb"));
        settings.setValue(QStringLiteral("Name"), Q(s.Name));
        // Only the fields of its kind: a DIMSE peer keeps no URL, a DICOMweb service no AE titles.
        if (dimse) {
            settings.setValue(QStringLiteral("CalledAet"), Q(s.CalledAet));
            settings.setValue(QStringLiteral("Host"), Q(s.Host));
            settings.setValue(QStringLiteral("Port"), int(s.Port));
            settings.setValue(QStringLiteral("CallingAet"), Q(s.CallingAet));
            settings.setValue(QStringLiteral("StorePort"), int(s.StorePort));
        } else {
            settings.setValue(QStringLiteral("BaseUrl"), Q(s.BaseUrl));
            settings.setValue(QStringLiteral("Auth"), QString::fromLatin1(AuthName(s.Auth)));
            if (s.Auth == TArchiveServer::TAuth::Basic)
                settings.setValue(QStringLiteral("User"), Q(s.User));
        }
    }
    settings.endArray();
    settings.sync();
}

const TArchiveList::TEntry* TArchiveList::Find(const std::string& id) const
{
    for (const TEntry& e : fEntries)
        if (e.Id == id)
            return &e;
    return nullptr;
}

std::string TArchiveList::Add(TArchiveServer server)
{
    server.Secret.clear();
    TEntry e{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), std::move(server)};
    fEntries.push_back(std::move(e));
    return fEntries.back().Id;
}

bool TArchiveList::Replace(const std::string& id, TArchiveServer server)
{
    for (TEntry& e : fEntries) {
        if (e.Id != id)
            continue;
        server.Secret.clear();
        e.Server = std::move(server);
        return true;
    }
    return false;
}

bool TArchiveList::Remove(const std::string& id)
{
    return std::erase_if(fEntries, [&](const TEntry& e) { return e.Id == id; }) > 0;
}

std::string TArchiveList::Problem(const TArchiveServer& s, const std::string& id) const
{
    if (s.Name.find_first_not_of(" \t") == std::string::npos)
        return "Name: give the archive a name";
    for (const TEntry& e : fEntries)
        if (e.Id != id && e.Server.Name == s.Name)
            return "Name: another archive is called \"" + s.Name + "\"";
    if (s.Kind == TArchiveServer::TKind::DicomWeb) {
        if (s.BaseUrl.rfind("http://", 0) != 0 && s.BaseUrl.rfind("https://", 0) != 0)
            return "URL: a DICOMweb service's URL starts with http:// or https://";
        const std::string problem = ParseProblem(s.BaseUrl);
        if (!problem.empty())
            return "URL: " + problem;
        const std::string authority = s.BaseUrl.substr(s.BaseUrl.find("://") + 3);
        if (authority.substr(0, authority.find('/')).find('@') != std::string::npos)
            return "URL: put the user and the password in their own fields, not in the URL";
        if (s.Auth == TArchiveServer::TAuth::Basic && s.User.empty())
            return "User: basic authentication needs a user name";
        return {};
    }
    std::string problem = AetProblem("Called AE title", s.CalledAet);
    if (problem.empty())
        problem = AetProblem("Our AE title", s.CallingAet);
    if (problem.empty() && s.Host.find_first_not_of(" \t") == std::string::npos)
        problem = "Host: name the archive's host";
    if (problem.empty() && s.Port == 0)
        problem = "Port: a port from 1 to 65535";
    return problem;
}

std::uint64_t TArchiveList::CacheCap(QSettings& settings)
{
    bool ok = false;
    const qlonglong mb = settings.value(QStringLiteral("ArchiveCacheMB")).toLongLong(&ok);
    if (!ok || mb < 0)
        return kDefaultCacheCap;
    return static_cast<std::uint64_t>(mb) << 20;
}

} // namespace calyxa::archive
