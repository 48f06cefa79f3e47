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
// are. Files that give nothing for the
// target are skipped.
#include "DicomReader.h"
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_seeds load|tags|lossless|rle|jpeg|jpeg12|j2k|jpegls|jxl|htj2k|deflate|image|thumbnail|dataset|dicomdir OUT_DIR FILE...\n");
        return 2;
    }
    const std::string_view target = argv[1];
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    int written = 0;
    for (int i = 3; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        const Bytes file = ReadFile(path);
        const std::string stem = "start-" + path.filename().string();
        if (target == "dicomdir") { // the directories of the test data, as they are
            if (path.filename().string().rfind("DICOMDIR", 0) == 0) {
                WriteFile(out / stem, file);
                ++written;
            }
            continue;
        }
        if (target == "load" || target == "dataset") {
            WriteFile(out / stem, file);
            ++written;
            continue;
        }
        if (target == "thumbnail") {
            const int size = 60 + (written * 23) % 116;
            Bytes sample{static_cast<uint8_t>((size - 1) & 0xFF), static_cast<uint8_t>((size - 1) >> 8)};
            sample.insert(sample.end(), file.begin(), file.end());
            WriteFile(out / stem, sample);
            ++written;
            continue;
        }
        if (target == "image") {
            TMemoryStream stream(file);
            TImageIO io;
            try {
                io.LoadFromStreamDICOM(stream);
                TIEBitmap& picture = *io.IEBitmap();
                if (io.Aborting || picture.IsEmpty())
                    continue;
                picture.SetPixelFormat(TIEPixelFormat::ie24RGB);
                const TFitSize fit = FitInBox(picture.Width(), picture.Height(), 255, 255);
                TIEBitmap thumb;
                thumb.Allocate(std::max(fit.Width, 1), std::max(fit.Height, 1), TIEPixelFormat::ie24RGB);
                ResampleLanczos3(picture, thumb);
                // Modes and display sizes vary over the files: every scale, with and without alpha.
                Bytes sample{static_cast<uint8_t>(written % 8), static_cast<uint8_t>(60 + (written * 23) % 116)};
                const Bytes jpeg = TJPEGWriter().Encode(thumb);
                sample.insert(sample.end(), jpeg.begin(), jpeg.end());
                WriteFile(out / stem, sample);
                ++written;
            } catch (const EIEError&) {
            }
            continue;
        }
        TIEDICOMTags tags;
        const Attributes a = ReadAttributes(file, &tags);
        if (target == "tags") {
            TMemoryStream s;
            tags.SaveToStream(s);
            WriteFile(out / stem, s.Data());
            ++written;
            continue;
        }
        if (target == "deflate") {
            // The deflate stream after the meta information, whose length the group length gives.
            if (a.TransferSyntax != "1.2.840.10008.1.2.1.99" || file.size() < 148)
                continue;
            const size_t start = 144 + Le32(file, 140);
            if (start >= file.size())
                continue;
            WriteFile(out / stem, Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end()));
            ++written;
            continue;
        }
        const size_t value = EncapsulatedValue(file);
        if (value == 0)
            continue;
        const std::string& ts = a.TransferSyntax;
        if (target == "rle" || target == "jpeg" || target == "jpeg12" || target == "j2k" || target == "jpegls"
            || target == "jxl" || target == "htj2k") {
            const auto startsWith = [&ts](const char* prefix) { return ts.rfind(prefix, 0) == 0; };
            const bool wanted = target == "rle"      ? ts == "1.2.840.10008.1.2.5"
                : target == "jpeg12" ? ts == "1.2.840.10008.1.2.4.51"
                : target == "jpeg"   ? startsWith("1.2.840.10008.1.2.4.5") // baseline, extended
                : target == "j2k"    ? startsWith("1.2.840.10008.1.2.4.9")
                : target == "jpegls" ? startsWith("1.2.840.10008.1.2.4.8")
                : target == "htj2k"  ? startsWith("1.2.840.10008.1.2.4.20")
                                     : startsWith("1.2.840.10008.1.2.4.11");
            if (!wanted)
                continue;
            Bytes sample;
            a.Header.Write(sample);
            sample.insert(sample.end(), file.begin() + static_cast<std::ptrdiff_t>(value), file.end());
            WriteFile(out / stem, sample);
            ++written;
        } else if (target == "lossless") {
            if (ts != "1.2.840.10008.1.2.4.70" && ts != "1.2.840.10008.1.2.4.57")
                continue;
            // Skip the basic offset table; then the first fragments, one sample each.
            size_t p = value + 8 + Le32(file, value + 4);
            for (int k = 0; k < 3 && p + 8 <= file.size() && Le32(file, p) == 0xE000FFFEu; ++k) {
                const size_t length = Le32(file, p + 4);
                const size_t begin = p + 8;
                const size_t end = std::min(file.size(), begin + length);
                fuzz::LosslessHeader h;
                h.Mode = static_cast<uint8_t>((a.Header.BitsStored <= 8 ? fuzz::LosslessHeader::kOut8
                                                                         : fuzz::LosslessHeader::kOut16)
                                              | fuzz::LosslessHeader::kExpected);
                h.Width = a.Header.Width;
                h.Height = a.Header.Height;
                h.Components = a.Header.SamplesPerPixel;
                Bytes sample;
                h.Write(sample);
                sample.insert(sample.end(), file.begin() + static_cast<std::ptrdiff_t>(begin),
                            file.begin() + static_cast<std::ptrdiff_t>(end));
                WriteFile(out / (stem + "-" + std::to_string(k)), sample);
                ++written;
                p = end;
            }
        } else {
            std::fprintf(stderr, "fuzz_seeds: unknown target %s\n", argv[1]);
            return 2;
        }
    }
    std::printf("%d seeds for %s in %s\n", written, argv[1], out.c_str());
    return 0;
}
