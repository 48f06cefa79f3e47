// calyxa-cli query SERVER [--patient NAME] [--id ID] [--date FROM-TO] [--modality M] [--accession A]
// [--json]: the studies an archive finds, one line each (or one JSON object each).
#include "CliCommands.h"
#include "TArchiveArgs.h"
#include "TArchiveClient.h"
#include "TCliContext.h"
#include "TJsonText.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace calyxa::cli {

namespace {

// Tabs and line ends of a value would break the line's columns.
std::string Cell(std::string s)
{
    // s is a copy, so the record keeps its value. Each such character becomes one space: a CR LF
    // pair comes out as two.
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

} // namespace

ExitCode CliQuery(std::span<const std::string> args)
{
    TCliContext cli("query", args);
    archive::TStudyQuery query;
    std::string date;
    bool json = false;
    cli.TextOption("--patient", query.PatientName);
    cli.TextOption("--id", query.PatientID);
    cli.TextOption("--date", date);
    cli.TextOption("--modality", query.Modality);
    cli.TextOption("--accession", query.AccessionNumber);
    cli.FlagOption("--json", json);
    if (!cli.Parse(1, 1))
        return ExitCode::Usage;
    // An empty date skips the check and leaves both range fields untouched; a bad one ends the
    // call before an archive is contacted.
    if (!date.empty() && !TArchiveArgs::DateRange(date, query.StudyDateFrom, query.StudyDateTo))
        return cli.UsageError("--date \"" + date + "\" is not a date or a range (YYYYMMDD, FROM-TO, FROM- or -TO)");

    // Qt allows one application object per process, so one is made only when none exists yet; it
    // lasts until this function returns.
    std::optional<QCoreApplication> application;
    int argc = 1;
    char name[] = "calyxa-cli";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    // Only archive failures become an exit code here; other standard exceptions go up to main,
    // which reports them as out of memory or an internal error.
    try {
        const auto server = TArchiveArgs::Server(cli.Operand(0), std::getenv(TArchiveArgs::kPasswordVariable),
                                                 std::getenv(TArchiveArgs::kTokenVariable));
        const auto studies = archive::MakeArchiveClient(server)->FindStudies(query);
        // Filled only with --json and written in one go after the loop; the text lines are printed
        // as they are made.
        std::vector<std::string> objects;
        for (const archive::TStudyRecord& s : studies) {
            if (json) {
                using J = TJsonText;
                objects.push_back(
                    J::Object({{"PatientName", J::String(s.PatientName)},
                               {"PatientID", J::String(s.PatientID)},
                               {"StudyInstanceUID", J::String(s.StudyInstanceUID)},
                               {"StudyDate", J::String(s.StudyDate)},
                               {"StudyDescription", J::String(s.StudyDescription)},
                               {"ModalitiesInStudy", J::String(s.ModalitiesInStudy)},
                               {"NumberOfStudyRelatedInstances", J::CountOrNull(s.NumberOfStudyRelatedInstances)}},
                              true));
            } else {
                // A negative count prints as nothing between its two tabs, so the study UID stays
                // the seventh column; 0 prints as "0". The temporary strings behind the c_str()
                // calls live until printf returns.
                std::printf(
                    "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", Cell(s.PatientName).c_str(), Cell(s.PatientID).c_str(),
                    Cell(s.StudyDate).c_str(), Cell(s.StudyDescription).c_str(), Cell(s.ModalitiesInStudy).c_str(),
                    s.NumberOfStudyRelatedInstances < 0 ? "" : std::to_string(s.NumberOfStudyRelatedInstances).c_str(),
                    Cell(s.StudyInstanceUID).c_str());
            }
        }
        if (json)
            std::fputs(TJsonText::Lines(objects).c_str(), stdout);
    } catch (const archive::TArchiveError& e) {
        return cli.Fail(TArchiveArgs::CodeOf(e.Kind()), e.what());
    }
    // A query that matches no study ends here too: that is not a failure.
    return ExitCode::Done;
}

} // namespace calyxa::cli
