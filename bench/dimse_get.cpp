// Retrieves a study or a series from a DIMSE peer into a cache folder with the archive library's
// client, as the window and calyxa-cli do: what bench/dimse-get.sh times beside DCMTK's getscu.
//   dimse_get AET@host:port STUDY_UID [SERIES_UID] FOLDER [--calling AET] [--move PORT]
#include "TArchiveError.h"
#include "TDimseClient.h"
#include "TRetrieveCache.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace calyxa::archive;
    std::vector<std::string> args;
    std::string calling = "CALYXA";
    int movePort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--calling" && i + 1 < argc)
            calling = argv[++i];
        else if (a == "--move" && i + 1 < argc)
            movePort = std::atoi(argv[++i]);
        else
            args.push_back(a);
    }
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr,
                     "usage: dimse_get AET@host:port STUDY_UID [SERIES_UID] FOLDER [--calling AET] [--move PORT]\n");
        return 2;
    }
    try {
        TArchiveServer server = TArchiveServer::Parse(args[0]);
        server.CallingAet = calling;
        server.StorePort = static_cast<std::uint16_t>(movePort);
        TDimseOptions options;
        if (movePort)
            options.Method = TDimseOptions::TRetrieveMethod::Move;
        TDimseClient client(server, options);
        TRetrieveCache cache(args.back(), 0);
        const int stored = client.Retrieve(args[1], args.size() == 4 ? args[2] : std::string(), cache, {});
        std::printf("%d instances stored\n", stored);
    } catch (const TArchiveError& e) {
        std::fprintf(stderr, "dimse_get: %s\n", e.what());
        return 1;
    }
    return 0;
}
