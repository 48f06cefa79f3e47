/*
 * Three helpers without shared state: one fills in a server's missing secret from values the
 * caller passes in, one splits a date range at its first dash, and one maps error kinds to exit
 * codes. None of them reads the environment, so the caller has to look the variables up.
 */
#include "TArchiveArgs.h"

#include <algorithm>

namespace calyxa::cli {

using archive::TArchiveError;
using archive::TArchiveServer;

TArchiveServer TArchiveArgs::Server(const std::string& text, const char* password, const char* token)
{
    TArchiveServer server = TArchiveServer::Parse(text);
    if (server.Kind != TArchiveServer::TKind::DicomWeb)
        return server;
    if (server.Auth == TArchiveServer::TAuth::Basic) {
        // A password already in the operand wins over the one passed in, and a Basic server never
        // takes the token.
        if (server.Secret.empty() && password)
            server.Secret = password;
    } else if (token && *token) {
        server.Auth = TArchiveServer::TAuth::Bearer;
        server.Secret = token;
    }
    return server;
}

bool TArchiveArgs::DateRange(const std::string& text, std::string& from, std::string& to)
{
    const auto isDate = [](const std::string& d) {
        // The digit test has to come first, because std::stoi throws on text that does not start
        // with a number.
        if (d.size() != 8 || !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const int month = std::stoi(d.substr(4, 2));
        const int day = std::stoi(d.substr(6, 2));
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    };
    const size_t dash = text.find('-');
    // Without a dash, npos makes this the whole text and b becomes a copy of it. "20240105-" gives
    // "20240105" and an empty b, an open end.
    std::string a = text.substr(0, dash);
    std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    if ((a.empty() && b.empty()) || (!a.empty() && !isDate(a)) || (!b.empty() && !isDate(b)))
        return false;
    // Both are eight digits here, year first, so comparing them as text compares the dates.
    if (!a.empty() && !b.empty() && b < a)
        return false;
    // Written only after every check, so from and to keep their old values on false.
    from = a;
    to = b;
    return true;
}

ExitCode TArchiveArgs::CodeOf(TArchiveError::TKind kind)
{
    using TKind = TArchiveError::TKind;
    switch (kind) {
    case TKind::Usage: return ExitCode::Usage;
    case TKind::Unreachable:
    case TKind::Timeout: return ExitCode::Unavailable;
    case TKind::Refused: return ExitCode::NoPermission;
    case TKind::Protocol:
    case TKind::BadData:
    case TKind::Incomplete: return ExitCode::DataError;
    case TKind::Cancelled: return ExitCode::Partial;
    case TKind::Storage: return ExitCode::CannotCreate;
    }
    return ExitCode::Internal;
}

} // namespace calyxa::cli
