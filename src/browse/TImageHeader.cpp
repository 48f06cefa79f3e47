/*
 * Fills a TImageHeader from a DICOM file's tags, either with the marker test on the same stream
 * (TestAndRead) or without it (Read). Both run a parameters-only parse, hand the tags to FromTags,
 * and then set what the tags do not give: the file's path and, for several frames, the parser's
 * count and planes. They differ on failure: Read turns an exception into nullopt, while
 * TestAndRead still accepts a file whose parse fails and lets open errors through.
 */
#include "TImageHeader.h"

#include "DicomReader.h"
#include "TDicomCharset.h"
#include "TFileStream.h"
#include "TIEDICOMTags.h"
#include "TIOParamsVals.h"
#include "Errors.h"
#include "TDicomScanner.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

namespace calyxa {

namespace {

// A missing element reads as an empty string, which the number parsers below turn into nullopt.
std::string TagText(const TIEDICOMTags& tags, uint16_t group, uint16_t element)
{
    const int i = tags.IndexOf(group, element);
    return i < 0 ? std::string() : tags.GetTagString(i);
}

} // namespace

std::string TImageHeader::Trimmed(std::string_view value)
{
    // The cut at the first zero byte comes before the trimming, so spaces in front of it go too:
    // "CT \0" gives "CT".
    const size_t zero = value.find('\0');
    if (zero != std::string_view::npos)
        value = value.substr(0, zero);
    while (!value.empty()
           && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    return std::string(value);
}

template <size_t N>
std::optional<std::array<double, N>> TImageHeader::Decimals(std::string_view value)
{
    std::array<double, N> out{};
    size_t count = 0;
    size_t start = 0;
    // "<=" gives the text after a last "\" its own turn: "1\2\" has an empty third piece and is
    // refused, as is an empty value.
    while (start <= value.size()) {
        size_t end = value.find('\\', start);
        if (end == std::string_view::npos)
            end = value.size();
        const std::string piece = Trimmed(value.substr(start, end - start));
        // The count test also keeps the write below inside out when there are more than N pieces.
        if (piece.empty() || count == N)
            return std::nullopt;
        // strtod takes the C locale's decimal point; a DS value always has ".".
        char* stop = nullptr;
        // strtod sets errno only on an error, so an old ERANGE would otherwise refuse a good
        // number.
        errno = 0;
        const double v = std::strtod(piece.c_str(), &stop);
        if (stop != piece.c_str() + piece.size() || errno == ERANGE || !std::isfinite(v))
            return std::nullopt;
        out[count++] = v;
        start = end + 1;
    }
    if (count != N)
        return std::nullopt;
    return out;
}

// The template's body is in this file only, so the sizes used elsewhere must be instantiated here.
template std::optional<std::array<double, 3>> TImageHeader::Decimals<3>(std::string_view);
template std::optional<std::array<double, 6>> TImageHeader::Decimals<6>(std::string_view);

std::optional<long> TImageHeader::Integer(std::string_view value)
{
    std::string s = Trimmed(value);
    // from_chars takes no leading "+": "+12" is parsed as "12".
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

TImageHeader TImageHeader::FromTags(const TIEDICOMTags& tags)
{
    const TDicomCharset charset(TagText(tags, 0x0008, 0x0005));
    // Padding is cut from the raw bytes before decoding and once more from the UTF-8 result. The
    // two UIDs below skip the decoding, as they serve as keys and not as text.
    const auto text = [&](uint16_t g, uint16_t e, bool personName = false) {
        return Trimmed(charset.ToUtf8(Trimmed(TagText(tags, g, e)), personName));
    };
    TImageHeader h;
    h.PatientName = text(0x0010, 0x0010, true);
    h.PatientID = text(0x0010, 0x0020);
    h.PatientBirthDate = text(0x0010, 0x0030);
    h.PatientSex = text(0x0010, 0x0040);
    h.StudyUID = Trimmed(TagText(tags, 0x0020, 0x000D));
    h.StudyDate = text(0x0008, 0x0020);
    h.StudyDescription = text(0x0008, 0x1030);
    h.AccessionNumber = text(0x0008, 0x0050);
    h.SeriesUID = Trimmed(TagText(tags, 0x0020, 0x000E));
    h.SeriesNumber = text(0x0020, 0x0011);
    h.SeriesDescription = text(0x0008, 0x103E);
    h.Modality = text(0x0008, 0x0060);
    h.BodyPart = text(0x0018, 0x0015);
    h.Image.InstanceNumber = Integer(TagText(tags, 0x0020, 0x0013));
    // Frames keeps its default unless the value is from 2 to 2^24, a range that also makes the
    // cast to int lossless.
    if (const auto frames = Integer(TagText(tags, 0x0028, 0x0008)); frames && *frames > 1 && *frames <= 1 << 24)
        h.Image.Frames = static_cast<int>(*frames);
    h.Image.Position = Decimals<3>(TagText(tags, 0x0020, 0x0032));
    h.Image.Orientation = Decimals<6>(TagText(tags, 0x0020, 0x0037));
    return h;
}

bool TImageHeader::TestAndRead(const std::filesystem::path& file, TImageHeader& header)
{
    const std::string& s = file.native();
    const size_t slash = s.rfind('/');
    if (std::string_view(s).substr(slash == std::string::npos ? 0 : slash + 1) == "DICOMDIR")
        return false;
    struct stat st { };
    if (::stat(s.c_str(), &st) != 0) {
        // A path that is gone is simply no DICOM file; other stat failures, such as a denied
        // folder, must reach the caller as an error.
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        return TDicomScanner::IsDicomFile(file); // raises the scan's error for it
    }
    // Besides the size test, this turns a fifo or device away before the open, which could block
    // on it.
    if (!S_ISREG(st.st_mode) || st.st_size < 132)
        return false;
    std::unique_ptr<TFileStream> stream;
    try {
        stream = std::make_unique<TFileStream>(file, TFileStream::TMode::fmOpenRead);
    } catch (const EFOpenError&) {
        if (!std::filesystem::exists(file))
            return false; // gone since the listing
        throw;
    }
    char head[132];
    if (stream->Read(head, 132) != 132
        || (std::memcmp(head + 128, "DICM", 4) != 0 && std::memcmp(head, "DICM", 4) != 0))
        return false;
    // The caller may pass the same header for file after file; clearing it here keeps the previous
    // file's values out when the parse fails. Where the test gives false, header is left as it
    // was.
    header = TImageHeader();
    header.Image.File = file;
    try {
        // The marker test has moved the stream 132 bytes on; the parser needs it from the start.
        stream->SetPosition(0);
        TIOParamsVals params;
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(*stream, params, nullptr, progress, true);
        header = FromTags(params.DICOM_Tags);
        // FromTags returned a whole new header, so the path has to be set again.
        header.Image.File = file;
        // A parser count above 1 replaces the one FromTags took from the tag.
        if (params.ImageCount > 1) {
            header.Image.Frames = params.ImageCount;
            header.Image.FramePlanes = std::move(params.FramePlanes);
        }
    } catch (const std::exception&) {
        // A header that cannot be parsed: listed all the same, by its folder.
    }
    return true;
}

std::optional<TImageHeader> TImageHeader::Read(const std::filesystem::path& file, std::string* error)
{
    try {
        TFileStream stream(file, TFileStream::TMode::fmOpenRead);
        TIOParamsVals params;
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(stream, params, nullptr, progress, true);
        TImageHeader h = FromTags(params.DICOM_Tags);
        h.Image.File = file;
        if (params.ImageCount > 1) {
            h.Image.Frames = params.ImageCount;
            h.Image.FramePlanes = std::move(params.FramePlanes);
        }
        return h;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    return std::nullopt;
}

} // namespace calyxa
