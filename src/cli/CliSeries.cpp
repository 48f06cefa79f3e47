// calyxa-cli series PATH [--json]: the patients, studies and series the viewer's Series list shows
// for a tree (from its DICOMDIR when it has one that can be used), each series' files in reading
// order.
#include "CliCommands.h"
#include "TCliContext.h"
#include "TScanJob.h"
#include "TSliceOrder.h"
#include "TStudyModel.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace calyxa::cli {

namespace {

// A JSON string of UTF-8 text (control characters escaped; the text's bytes are kept).
std::string Json(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumberOrNull(const std::string& text)
{
    return text.empty() ? std::string("null") : Json(text);
}

std::string WriteJson(const TStudyModel& model)
{
    std::string out = "[";
    bool firstPatient = true;
    for (const TStudyPatient& p : model.Patients()) {
        out += firstPatient ? "\n" : ",\n";
        firstPatient = false;
        out += "{\"PatientName\":" + Json(p.Name) + ",\"PatientID\":" + Json(p.ID) + ",\"studies\":[";
        bool firstStudy = true;
        for (const TStudy& s : p.Studies) {
            out += firstStudy ? "" : ",";
            firstStudy = false;
            out += "{\"StudyInstanceUID\":" + Json(s.UID) + ",\"StudyDate\":" + Json(s.Date)
                + ",\"StudyDescription\":" + Json(s.Description) + ",\"series\":[";
            bool firstSeries = true;
            for (const TStudySeries& r : s.Series) {
                out += firstSeries ? "" : ",";
                firstSeries = false;
                out += "{\"SeriesInstanceUID\":" + Json(r.UID) + ",\"SeriesNumber\":" + JsonNumberOrNull(r.Number)
                    + ",\"SeriesDescription\":" + Json(r.Description) + ",\"Modality\":" + Json(r.Modality)
                    + ",\"order\":" + Json(TSliceOrder::BasisName(r.Order.Basis))
                    + ",\"warnings\":" + Json(TSliceOrder::Warnings(r.Order)) + ",\"instances\":[";
                bool firstImage = true;
                for (const TStudyImage& i : r.Images) {
                    out += firstImage ? "" : ",";
                    firstImage = false;
                    out += "{\"file\":" + Json(i.File.native()) + ",\"InstanceNumber\":"
                        + (i.InstanceNumber ? std::to_string(*i.InstanceNumber) : std::string("null"))
                        + ",\"frames\":" + std::to_string(i.Frames) + "}";
                }
                out += "]}";
            }
            out += "]}";
        }
        out += "]}";
    }
    return out + "\n]\n";
}

std::string WriteLines(const TStudyModel& model)
{
    std::string out;
    for (const TStudyPatient& p : model.Patients())
        for (const TStudy& s : p.Studies)
            for (const TStudySeries& r : s.Series) {
                out += TStudyModel::PatientText(p) + "\t" + TStudyModel::StudyText(s) + "\t" + TStudyModel::SeriesText(r)
                    + "\t" + TSliceOrder::BasisName(r.Order.Basis);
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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return cli.Fail(ExitCode::NoInput, "\"" + path + "\": no such file or folder");
    if (!S_ISDIR(st.st_mode)) {
        // A DICOMDIR stands for its file-set's folder.
        const size_t slash = path.rfind('/');
        if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "DICOMDIR") != 0)
            return cli.Fail(ExitCode::NoInput, "\"" + path + "\" is not a folder or a DICOMDIR");
        path = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    }

    TScanJob job;
    job.Run(path);
    const std::string out = json ? WriteJson(job.Model) : WriteLines(job.Model);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return cli.Fail(ExitCode::CannotCreate, "cannot write the list to standard output");
    for (const std::string& note : job.Notes)
        std::fprintf(stderr, "calyxa-cli series: %s\n", note.c_str());
    if (job.Scanner.SkippedCount() > 0)
        std::fprintf(stderr, "calyxa-cli series: %s\n", job.Scanner.SkippedMessage().c_str());
    return ExitCode::Done;
}

} // namespace calyxa::cli
