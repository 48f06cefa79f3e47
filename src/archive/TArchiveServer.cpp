#include "TArchiveServer.h"

#include "TArchiveError.h"

#include <charconv>

namespace calyxa::archive {

namespace {

[[noreturn]] void Bad(const std::string& text, const std::string& why)
{
    throw TArchiveError(TArchiveError::TKind::Usage, "\"" + text + "\" is not an archive: " + why);
}

std::uint16_t ParsePort(const std::string& text, std::string_view digits)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        Bad(text, "the port must be a number from 1 to 65535");
    return static_cast<std::uint16_t>(value);
}

// Undoes the %XX escapes of a URL's user information (RFC 3986 2.1).
std::string Unescaped(std::string_view s)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

TArchiveServer ParseUrl(const std::string& text, size_t schemeEnd)
{
    TArchiveServer server;
    server.Kind = TArchiveServer::TKind::DicomWeb;
    const std::string scheme = text.substr(0, schemeEnd);
    std::string rest = text.substr(schemeEnd + 3);
    const size_t pathStart = rest.find('/');
    std::string authority = rest.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = info.find(':');
        server.User = Unescaped(info.substr(0, colon));
        if (colon != std::string::npos)
            server.Secret = Unescaped(info.substr(colon + 1));
        server.Auth = TArchiveServer::TAuth::Basic;
    }
    if (authority.empty())
        Bad(text, "the URL names no host");
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    server.BaseUrl = scheme + "://" + authority + path;
    server.Name = server.BaseUrl;
    return server;
}

} // namespace

TArchiveServer TArchiveServer::Parse(const std::string& text)
{
    const size_t schemeEnd = text.find("://");
    if (schemeEnd != std::string::npos) {
        const std::string scheme = text.substr(0, schemeEnd);
        if (scheme != "http" && scheme != "https")
            Bad(text, "only http and https URLs are DICOMweb services");
        return ParseUrl(text, schemeEnd);
    }
    const size_t at = text.find('@');
    const size_t colon = text.rfind(':');
    if (at == std::string::npos || colon == std::string::npos || colon < at)
        Bad(text, "write a DICOMweb URL (http://host:port/dicom-web) or a DIMSE peer as AET@host:port");
    TArchiveServer server;
    server.Kind = TKind::Dimse;
    server.CalledAet = text.substr(0, at);
    server.Host = text.substr(at + 1, colon - at - 1);
    server.Port = ParsePort(text, std::string_view(text).substr(colon + 1));
    // PS3.5 6.2: an AE title is 1 to 16 characters of the default repertoire, without backslash or
    // control characters; leading and trailing spaces are not significant.
    if (server.CalledAet.empty() || server.CalledAet.size() > 16)
        Bad(text, "the AE title must have 1 to 16 characters");
    for (const char c : server.CalledAet)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            Bad(text, "the AE title holds a character AE titles may not hold");
    if (server.Host.empty())
        Bad(text, "no host");
    server.Name = server.Display();
    return server;
}

std::string TArchiveServer::Display() const
{
    if (Kind == TKind::Dimse)
        return CalledAet + "@" + Host + ":" + std::to_string(Port);
    return BaseUrl;
}

} // namespace calyxa::archive
