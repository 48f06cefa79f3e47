// The arguments the archive commands (query, retrieve) share: the server as written on the command
// line with its secret from the environment, a date range, and the exit code of an archive's error.
#pragma once

#include "CliExitCode.h"
#include "TArchiveError.h"
#include "TArchiveServer.h"

#include <string>

namespace calyxa::cli {

class TArchiveArgs {
public:
    // The environment variables that may hold the secret, so that it need not stand on the command line.
    static constexpr const char* kPasswordVariable = "CALYXA_ARCHIVE_PASSWORD";
    static constexpr const char* kTokenVariable = "CALYXA_ARCHIVE_TOKEN";

    // The server of a SERVER operand (TArchiveServer::Parse). A DICOMweb URL with a user but no
    // password takes the password from password (the environment's, null when unset); one without a
    // user takes a bearer token from token. Throws TArchiveError (Usage) as Parse does.
    static archive::TArchiveServer Server(const std::string& text, const char* password, const char* token);
    // "FROM-TO", "FROM-", "-TO" or one date "DATE", each date YYYYMMDD. False when it is none of these.
    static bool DateRange(const std::string& text, std::string& from, std::string& to);
    // The exit code of an archive's error of this kind.
    static ExitCode CodeOf(archive::TArchiveError::TKind kind);
};

} // namespace calyxa::cli
