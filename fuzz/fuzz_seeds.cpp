// Makes the starting corpus of one fuzz target from DICOM files:
//   fuzz_seeds TARGET OUT_DIR FILE...
// load: the files as they are; tags: the stream form of each file's tag list; lossless: the first
// fragments of lossless JPEG files behind their fuzz_lossless header; rle, jpeg, jpeg12: the
// encapsulated pixel data value of RLE, JPEG (baseline and extended) or extended JPEG files behind
// their pixel data header; j2k, jpegls, jxl, htj2k: the same of JPEG 2000, JPEG-LS, JPEG XL and
// HTJ2K files;
// deflate: the deflate stream of deflated files; image: each file's
// picture as a stored thumbnail (fitted into 255 x 255 with Lanczos-3, JPEG) behind the two bytes
// of fuzz_image; thumbnail: the files as they are behind the two bytes of the display size (60 to
// 175, varied over the files); dataset: the files as they are; dicomdir: the DICOMDIR files as they
// are; multipart: each file under 48 KiB as the one part of a WADO-RS answer behind fuzz_multipart's
// Content-Type line and chunk byte; qido_json: each file's data set in the DICOM JSON model as a
// QIDO-RS answer of one data set. Files that give nothing for the target are skipped.
#include "DicomReader.h"
#include "TDataSetTree.h"
#include "TDicomJson.h"
#include "FitInBox.h"
#include "FuzzSupport.h"
#include "ResampleLanczos3.h"
#include "TImageIO.h"
#include "TJPEGWriter.h"
#include "TMemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace calyxa;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The callers check that four bytes are there.
uint32_t Le32(const Bytes& b, size_t p) { return LoadLE32(&b[p]); }

// Offset of the first item tag of an encapsulated pixel data value (undefined length), or 0.
size_t EncapsulatedValue(const Bytes& f)
{
    for (size_t p = 0; p + 16 <= f.size(); ++p) {
        if (f[p] != 0xE0 || f[p + 1] != 0x7F || f[p + 2] != 0x10 || f[p + 3] != 0x00)
            continue;
        for (size_t v : {p + 8, p + 12}) // implicit VR, explicit VR (OB/OW and 2 reserved bytes)
            if (v + 4 <= f.size() && Le32(f, v - 4) == 0xFFFFFFFFu && Le32(f, v) == 0xE000FFFEu)
                return v;
    }
    return 0;
}

struct Attributes {
    std::string TransferSyntax;
    fuzz::PixelDataHeader Header;
};

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

Attributes ReadAttributes(const Bytes& file, TIEDICOMTags* tagsOut)
{
    TMemoryStream stream(file);
    TIOParamsVals params;
    bool aborting = false;
    TProgressRec progress{&aborting};
    ParseDicomStream(stream, params, nullptr, progress, true);
    Attributes a;
    const TIEDICOMTags& tags = params.DICOM_Tags;
    a.TransferSyntax = Trimmed(tags.GetTagString(tags.IndexOf(0x0002, 0x0010)));
    a.Header.Width = static_cast<uint16_t>(params.Width);
    a.Header.Height = static_cast<uint16_t>(params.Height);
    a.Header.SamplesPerPixel = static_cast<uint8_t>(params.SamplesPerPixel);
    a.Header.BitsStored = static_cast<uint8_t>(params.BitsPerSample);
    a.Header.FrameCount = static_cast<uint8_t>(params.ImageCount);
    if (Trimmed(tags.GetTagString(tags.IndexOf(0x0028, 0x0004))) == "MONOCHROME1")
        a.Header.Flags |= fuzz::PixelDataHeader::kMonochrome1;
    const PIEDICOMTag rep = tags.GetTag(tags.IndexOf(0x0028, 0x0103));
    if (rep && rep->DataLen == 2 && rep->Data[0] == 1)
        a.Header.Flags |= fuzz::PixelDataHeader::kSigned;
    if (tagsOut)
        tagsOut->Assign(tags);
    return a;
}

// Each file under 48 KiB as the one part of a WADO-RS answer, behind the Content-Type line and the
// chunk byte of fuzz_multipart.
std::optional<Bytes> MultipartSeed(const Bytes& file, int written)
{
    if (file.size() >= (48u << 10))
        return std::nullopt;
    const std::string head = "multipart/related; type=\"application/dicom\"; boundary=b0und\n"
        + std::string(1, static_cast<char>(written * 7))
        + "--b0und\r\nContent-Type: application/dicom\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n";
    Bytes sample(head.begin(), head.end());
    sample.insert(sample.end(), file.begin(), file.end());
    const std::string tail = "\r\n--b0und--\r\n";
    sample.insert(sample.end(), tail.begin(), tail.end());
    return sample;
}

// The file's data set in the DICOM JSON model as a QIDO-RS answer of one data set, under 64 KiB.
std::optional<Bytes> QidoJsonSeed(const Bytes& file)
{
    try {
        const std::string json = "[" + TDicomJson::Write(TDataSetTree::Read(file)) + "]";
        if (json.size() < (64u << 10))
            return Bytes(json.begin(), json.end());
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The file behind the two bytes of the display size, 60 to 175 over the files.
Bytes ThumbnailSeed(const Bytes& file, int written)
{
    const int size = 60 + (written * 23) % 116;
    Bytes sample{static_cast<uint8_t>((size - 1) & 0xFF), static_cast<uint8_t>((size - 1) >> 8)};
    sample.insert(sample.end(), file.begin(), file.end());
    return sample;
}

// The file's picture as a stored thumbnail (fitted into 255 x 255 with Lanczos-3, JPEG) behind the
// two bytes of fuzz_image; nothing when the file has no picture.
std::optional<Bytes> ImageSeed(const Bytes& file, int written)
{
    TMemoryStream stream(file);
    TImageIO io;
    try {
        io.LoadFromStreamDICOM(stream);
        TIEBitmap& picture = *io.IEBitmap();
        if (io.Aborting || picture.IsEmpty())
            return std::nullopt;
        picture.SetPixelFormat(TIEPixelFormat::ie24RGB);
        const TFitSize fit = FitInBox(picture.Width(), picture.Height(), 255, 255);
        TIEBitmap thumb;
        thumb.Allocate(std::max(fit.Width, 1), std::max(fit.Height, 1), TIEPixelFormat::ie24RGB);
        ResampleLanczos3(picture, thumb);
        // Modes and display sizes vary over the files: every scale, with and without alpha.
        Bytes sample{static_cast<uint8_t>(written % 8), static_cast<uint8_t>(60 + (written * 23) % 116)};
        const Bytes jpeg = TJPEGWriter().Encode(thumb);
        sample.insert(sample.end(), jpeg.begin(), jpeg.end());
        return sample;
    } catch (const EIEError&) {
    }
    return std::nullopt;
}

// The stream form of the file's tag list.
Bytes TagsSeed(const TIEDICOMTags& tags)
{
    TMemoryStream s;
    tags.SaveToStream(s);
    return s.Data();
}

// The deflate stream after the meta information, whose length the group length gives.
std::optional<Bytes> DeflateSeed(const Bytes& file, const Attributes& a)
{
    if (a.TransferSyntax != "1.2.840.10008.1.2.1.99" || file.size() < 148)
        return std::nullopt;
    const size_t start = 144 + Le32(file, 140);
    if (start >= file.size())
        return std::nullopt;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

bool IsCodecTarget(std::string_view target)
{
    return target == "rle" || target == "jpeg" || target == "jpeg12" || target == "j2k" || target == "jpegls"
        || target == "jxl" || target == "htj2k";
}

// The encapsulated pixel data value (from value) behind its pixel data header, for a file of the
// codec target's transfer syntaxes.
std::optional<Bytes> CodecSeed(std::string_view target, const Bytes& file, const Attributes& a, size_t value)
{
    const std::string& ts = a.TransferSyntax;
    const auto startsWith = [&ts](const char* prefix) { return ts.rfind(prefix, 0) == 0; };
    const bool wanted = target == "rle" ? ts == "1.2.840.10008.1.2.5"
        : target == "jpeg12"            ? ts == "1.2.840.10008.1.2.4.51"
        : target == "jpeg"              ? startsWith("1.2.840.10008.1.2.4.5") // baseline, extended
        : target == "j2k"               ? startsWith("1.2.840.10008.1.2.4.9")
        : target == "jpegls"            ? startsWith("1.2.840.10008.1.2.4.8")
        : target == "htj2k"             ? startsWith("1.2.840.10008.1.2.4.20")
                                        : startsWith("1.2.840.10008.1.2.4.11");
    if (!wanted)
        return std::nullopt;
    Bytes sample;
    a.Header.Write(sample);
    sample.insert(sample.end(), file.begin() + static_cast<std::ptrdiff_t>(value), file.end());
    return sample;
}

// The first fragments of a lossless JPEG file (from value), each one input behind the header
// fuzz_lossless reads.
std::vector<Bytes> LosslessSeeds(const Bytes& file, const Attributes& a, size_t value)
{
    std::vector<Bytes> seeds;
    const std::string& ts = a.TransferSyntax;
    if (ts != "1.2.840.10008.1.2.4.70" && ts != "1.2.840.10008.1.2.4.57")
        return seeds;
    // Skip the basic offset table; then the first fragments, one sample each.
    size_t p = value + 8 + Le32(file, value + 4);
    for (int k = 0; k < 3 && p + 8 <= file.size() && Le32(file, p) == 0xE000FFFEu; ++k) {
        const size_t length = Le32(file, p + 4);
        const size_t begin = p + 8;
        const size_t end = std::min(file.size(), begin + length);
        fuzz::LosslessHeader h;
        h.Mode = static_cast<uint8_t>(
            (a.Header.BitsStored <= 8 ? fuzz::LosslessHeader::kOut8 : fuzz::LosslessHeader::kOut16)
            | fuzz::LosslessHeader::kExpected);
        h.Width = a.Header.Width;
        h.Height = a.Header.Height;
        h.Components = a.Header.SamplesPerPixel;
        Bytes sample;
        h.Write(sample);
        sample.insert(sample.end(), file.begin() + static_cast<std::ptrdiff_t>(begin),
                      file.begin() + static_cast<std::ptrdiff_t>(end));
        seeds.push_back(std::move(sample));
        p = end;
    }
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: fuzz_seeds "
                     "load|tags|lossless|rle|jpeg|jpeg12|j2k|jpegls|jxl|htj2k|deflate|image|thumbnail|dataset|dicomdir|"
                     "multipart|qido_json OUT_DIR FILE...\n");
        return 2;
    }
    const std::string_view target = argv[1];
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    int written = 0;
    const auto write = [&](const std::filesystem::path& name, const std::optional<Bytes>& input) {
        if (!input)
            return;
        WriteFile(out / name, *input);
        ++written;
    };
    for (int i = 3; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        const Bytes file = ReadFile(path);
        const std::string stem = "start-" + path.filename().string();
        if (target == "dicomdir") { // the directories of the test data, as they are
            if (path.filename().string().rfind("DICOMDIR", 0) == 0)
                write(stem, file);
            continue;
        }
        if (target == "multipart") {
            write(stem, MultipartSeed(file, written));
            continue;
        }
        if (target == "qido_json") {
            write(stem, QidoJsonSeed(file));
            continue;
        }
        if (target == "load" || target == "dataset") {
            write(stem, file);
            continue;
        }
        if (target == "thumbnail") {
            write(stem, ThumbnailSeed(file, written));
            continue;
        }
        if (target == "image") {
            write(stem, ImageSeed(file, written));
            continue;
        }
        TIEDICOMTags tags;
        const Attributes a = ReadAttributes(file, &tags);
        if (target == "tags") {
            write(stem, TagsSeed(tags));
            continue;
        }
        if (target == "deflate") {
            write(stem, DeflateSeed(file, a));
            continue;
        }
        const size_t value = EncapsulatedValue(file);
        if (value == 0)
            continue;
        if (IsCodecTarget(target)) {
            write(stem, CodecSeed(target, file, a, value));
        } else if (target == "lossless") {
            const std::vector<Bytes> seeds = LosslessSeeds(file, a, value);
            for (size_t k = 0; k < seeds.size(); ++k)
                write(stem + "-" + std::to_string(k), seeds[k]);
        } else {
            std::fprintf(stderr, "fuzz_seeds: unknown target %s\n", argv[1]);
            return 2;
        }
    }
    std::printf("%d seeds for %s in %s\n", written, argv[1], out.c_str());
    return 0;
}
