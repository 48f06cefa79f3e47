// The one error type of the archive clients: what failed, in words that name the server, and a
// kind the callers map to an exit code or a message.
#pragma once

#include <stdexcept>
#include <string>

namespace calyxa::archive {

class TArchiveError : public std::runtime_error {
public:
    enum class TKind {
        Usage,       // a server or query that cannot be used as written
        Unreachable, // no connection: refused, unknown host, timed out connecting
        Refused,     // the peer answered and said no: association rejected, wrong AE title, 401/403
        Protocol,    // the peer's answer broke the protocol: malformed JSON or multipart, a 500
        BadData,     // a retrieved object is not DICOM or not the one asked for
        Incomplete,  // fewer instances arrived than the peer announced
        Timeout,     // the peer stopped answering in the middle of a transfer
        Cancelled,   // the user cancelled
        Storage,     // the cache could not be written
    };
    TArchiveError(TKind kind, const std::string& what) : std::runtime_error(what), FKind(kind) { }
    TKind Kind() const { return FKind; }

private:
    TKind FKind;
};

} // namespace calyxa::archive
