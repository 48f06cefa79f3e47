// calyxa-cli tags FILE: the data elements of a DICOM file, one a line.
#include "CliCommands.h"
#include "DicomReader.h"
#include "TCliContext.h"
#include "TCliReadResult.h"
#include "TFileStream.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace calyxa::cli {

namespace {

bool IsTextVR(std::string_view vr)
{
    static constexpr std::string_view kText[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO",
                                                 "LT", "PN", "SH", "ST", "TM", "UI", "UT"};
    for (auto t : kText)
        if (vr == t)
            return true;
    return false;
}

std::string Preview(const TIEDICOMTag& tag)
{
    if (!tag.Data || tag.DataLen <= 0)
        return {};
    const std::string_view vr(tag.DataType, 2);
    const auto n = static_cast<size_t>(tag.DataLen);
    std::string out;
    if (IsTextVR(vr)) {
        constexpr size_t kMax = 64;
        for (size_t i = 0; i < n && i < kMax; ++i) {
            const auto c = static_cast<unsigned char>(tag.Data[i]);
            out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        if (n > kMax)
            out += "...";
    } else {
        constexpr size_t kMax = 16;
        char hex[4];
        for (size_t i = 0; i < n && i < kMax; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", tag.Data[i]);
            if (i)
                out += ' ';
            out += hex;
        }
        if (n > kMax)
            out += " ...";
    }
    return out;
}

} // namespace

ExitCode CliTags(std::span<const std::string> args)
{
    TCliContext cli("tags", args);
    if (!cli.Parse(1, 1))
        return ExitCode::Usage;
    const std::string& input = cli.Operand(0);

    TIOParamsVals params;
    try {
        TFileStream file(input, TFileStream::TMode::fmOpenRead);
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(file, params, nullptr, progress, true);
    } catch (const std::exception& e) {
        return cli.Report(TCliReadResult::Of(e, input));
    }
    const TIEDICOMTags& tags = params.DICOM_Tags;
    for (int i = 0; i < tags.Count(); ++i) {
        const TIEDICOMTag& t = *tags.GetTag(i);
        const char vr[3] = {t.DataType[0] ? t.DataType[0] : '-', t.DataType[1] ? t.DataType[1] : '-', 0};
        std::printf("(%04x,%04x) %s %d %s\n", t.Group, t.Element, vr, t.DataLen, Preview(t).c_str());
    }
    return ExitCode::Done;
}

} // namespace calyxa::cli
