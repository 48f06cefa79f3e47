// calyxa-cli retrieve SERVER STUDY_UID [SERIES_UID] OUTDIR: a study or one series fetched from an
// archive into OUTDIR, the cache of this call (OUTDIR/<study>/<series>/<instance>.dcm); instances
// already there are not fetched again. Prints the folder and how many instances it holds.
#include "CliCommands.h"
#include "TArchiveArgs.h"
#include "TArchiveClient.h"
#include "TCliContext.h"
#include "TProgressBar.h"
#include "TRetrieveCache.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace calyxa::cli {

namespace fs = std::filesystem;

ExitCode CliRetrieve(std::span<const std::string> args)
{
    TCliContext cli("retrieve", args);
    if (!cli.Parse(3, 4))
        return ExitCode::Usage;
    const std::string study = cli.Operand(1);
    const std::string series = cli.Operands().size() == 4 ? cli.Operand(2) : std::string();
    const fs::path outDir = cli.Operands().back();

    std::optional<QCoreApplication> application;
    int argc = 1;
    char name[] = "calyxa-cli";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    std::unique_ptr<TProgressBar> bar;
    try {
        const auto server = TArchiveArgs::Server(cli.Operand(0), std::getenv(TArchiveArgs::kPasswordVariable),
                                                 std::getenv(TArchiveArgs::kTokenVariable));
        const auto client = archive::MakeArchiveClient(server);
        archive::TRetrieveCache cache(outDir, 0);
        cache.Trim(); // what an interrupted earlier call left under temporary names
        // The folder first: a UID that cannot name one is a wrong call, found before any request.
        fs::path folder;
        try {
            folder = series.empty() ? cache.StudyFolder(study) : cache.SeriesFolder(study, series);
        } catch (const archive::TArchiveError& e) {
            return cli.UsageError(e.what());
        }
        archive::TRetrieveControl control;
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        control.Progress = [&](int done, int expected) {
            if (!terminal || expected <= 0)
                return;
            if (!bar)
                bar = std::make_unique<TProgressBar>(true, static_cast<size_t>(expected));
            bar->Draw(static_cast<size_t>(done));
        };
        const int fetched = client->Retrieve(study, series, cache, control);
        if (bar)
            bar->Clear();
        size_t held = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".dcm")
                ++held;
        std::printf("%s\t%zu instance%s (%d fetched)\n", folder.c_str(), held, held == 1 ? "" : "s", fetched);
    } catch (const archive::TArchiveError& e) {
        if (bar)
            bar->Clear();
        return cli.Fail(TArchiveArgs::CodeOf(e.Kind()), e.what());
    }
    return ExitCode::Done;
}

} // namespace calyxa::cli
