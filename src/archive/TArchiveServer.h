// An archive (PACS) the viewer searches and retrieves from: a DICOMweb service (PS3.18) by its base
// URL, or a DIMSE peer (PS3.7) by its AE title, host and port. The secret (a password or a bearer
// token) travels with the description in memory only; the settings keep everything else.
#pragma once

#include <cstdint>
#include <string>

namespace calyxa::archive {

struct TArchiveServer {
    enum class TKind { DicomWeb, Dimse };
    enum class TAuth { None, Basic, Bearer };

    TKind Kind = TKind::DicomWeb;
    std::string Name; // the user's label for it

    // DICOMweb: the service's base URL, e.g. "http://pacs.example.org:8042/dicom-web" (no trailing '/').
    std::string BaseUrl;
    TAuth Auth = TAuth::None;
    std::string User;   // basic authentication
    std::string Secret; // the password (basic) or the token (bearer); never written to the settings

    // DIMSE: the peer's AE title, host and port, and ours.
    std::string CalledAet;
    std::string Host;
    std::uint16_t Port = 0;
    std::string CallingAet = "CALYXA";
    std::uint16_t StorePort = 0; // our storage SCP for C-MOVE (0: C-GET only)

    // "AET@host:port" is a DIMSE peer; an http or https URL is a DICOMweb service, a user and a password
    // in it ("https://user:password@host/dicom-web") becoming basic authentication. Throws
    // TArchiveError (kind Usage) for anything else: an empty AE title or one over 16 characters, a port
    // outside 1..65535, an unknown scheme.
    static TArchiveServer Parse(const std::string& text);
    // What a message names it by: "ORTHANC@127.0.0.1:4242" or the URL without its password.
    std::string Display() const;
};

} // namespace calyxa::archive
