// calyxa-cli series PATH [--json]: the patients, studies and series the viewer's Series list shows
// for a tree (from its DICOMDIR when it has one that can be used), each series' files in reading
// order.
#include "CliCommands.h"
#include "TCliContext.h"
#include "TJsonText.h"
#include "TScanJob.h"
#include "TSliceOrder.h"
#include "TStudyModel.h"

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace calyxa::cli {

namespace {

// Builds the text from the inside out: a level's vector holds finished JSON objects and becomes an
// array in its parent's object. Each vector is declared inside the loop of the level above, so it
// starts empty for every parent; moved further out, it would carry one parent's children into the
// next.
std::string WriteJson(const TStudyModel& model)
{
    using J = TJsonText;
    std::vector<std::string> patients;
    for (const TStudyPatient& p : model.Patients()) {
        std::vector<std::string> studies;
        for (const TStudy& s : p.Studies) {
            std::vector<std::string> series;
            for (const TStudySeries& r : s.Series) {
                std::vector<std::string> images;
                // Numbers go in as bare text, without J::String, so they stay unquoted. A missing
                // instance number gives null, which keeps it apart from a real 0.
                for (const TStudyImage& i : r.Images)
                    images.push_back(J::Object(
                        {{"file", J::String(i.File.native())},
                         {"InstanceNumber", i.InstanceNumber ? std::to_string(*i.InstanceNumber) : std::string("null")},
                         {"frames", std::to_string(i.Frames)}}));
                // "warnings" is present even when its text is empty, unlike the optional last
                // column of WriteLines.
                series.push_back(J::Object({{"SeriesInstanceUID", J::String(r.UID)},
                                            {"SeriesNumber", J::StringOrNull(r.Number)},
                                            {"SeriesDescription", J::String(r.Description)},
                                            {"Modality", J::String(r.Modality)},
                                            {"order", J::String(TSliceOrder::BasisName(r.Order.Basis))},
                                            {"warnings", J::String(TSliceOrder::Warnings(r.Order))},
                                            {"instances", J::Array(images)}}));
            }
            studies.push_back(J::Object({{"StudyInstanceUID", J::String(s.UID)},
                                         {"StudyDate", J::String(s.Date)},
                                         {"StudyDescription", J::String(s.Description)},
                                         {"series", J::Array(series)}}));
        }
        patients.push_back(J::Object(
            {{"PatientName", J::String(p.Name)}, {"PatientID", J::String(p.ID)}, {"studies", J::Array(studies)}}));
    }
    return J::Lines(patients);
}

// One line per series, with the patient and study texts repeated so that a line can be read alone.
// A patient or study without series gives no line here, while WriteJson still lists it with an
// empty array.
std::string WriteLines(const TStudyModel& model)
{
    std::string out;
    for (const TStudyPatient& p : model.Patients())
        for (const TStudy& s : p.Studies)
            for (const TStudySeries& r : s.Series) {
                out += TStudyModel::PatientText(p) + "\t" + TStudyModel::StudyText(s) + "\t"
                    + TStudyModel::SeriesText(r) + "\t" + TSliceOrder::BasisName(r.Order.Basis);
                // The fifth column and its tab exist only when there are warnings, so a line has
                // four or five columns.
                if (const std::string w = TSliceOrder::Warnings(r.Order); !w.empty())
                    out += "\t" + w;
                out += '\n';
            }
    return out;
}

} // namespace

ExitCode CliSeries(std::span<const std::string> args)
{
    TCliContext cli("series", args);
    bool json = false;
    cli.FlagOption("--json", json);
    if (!cli.Parse(1, 1))
        return ExitCode::Usage;
    std::string path = cli.Operand(0);
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return cli.Fail(ExitCode::NoInput, "\"" + path + "\": no such file or folder");
    if (!S_ISDIR(st.st_mode)) {
        // A DICOMDIR stands for its file-set's folder.
        const size_t slash = path.rfind('/');
        // Compares the whole last path component, case included: "cd/DICOMDIR" passes,
        // "cd/dicomdir" and "cd/DICOMDIR.bak" do not.
        if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "DICOMDIR") != 0)
            return cli.Fail(ExitCode::NoInput, "\"" + path + "\" is not a folder or a DICOMDIR");
        // "DICOMDIR" gives ".", "/cd/DICOMDIR" gives "/cd", and "/DICOMDIR" keeps its one slash,
        // since cutting at position 0 would leave an empty path.
        path = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    }

    TScanJob job;
    job.Run(path);
    const std::string out = json ? WriteJson(job.Model) : WriteLines(job.Model);
    // stdout is buffered, so a full disk may show only at the flush; both results are checked.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return cli.Fail(ExitCode::CannotCreate, "cannot write the list to standard output");
    // Notes and skipped files go to standard error and leave the exit code at Done, so standard
    // output holds the list alone.
    for (const std::string& note : job.Notes)
        std::fprintf(stderr, "calyxa-cli series: %s\n", note.c_str());
    if (job.Scanner.SkippedCount() > 0)
        std::fprintf(stderr, "calyxa-cli series: %s\n", job.Scanner.SkippedMessage().c_str());
    return ExitCode::Done;
}

} // namespace calyxa::cli
