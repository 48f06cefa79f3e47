// calyxa-cli decode FILE OUT [--frame N] and calyxa-cli tags FILE
#include "DicomReader.h"
#include "Errors.h"
#include "TFileStream.h"
#include "TImageIO.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

using namespace calyxa;

namespace {

constexpr int kExitDecoded = 0;
constexpr int kExitError = 1;
constexpr int kExitAborted = 2;
constexpr int kExitNoImage = 3;

const char* const kDecodeHelp =
    "usage: calyxa-cli decode FILE OUT [--frame N]\n"
    "Decodes one frame of a DICOM file and writes the image buffer exactly as Netpbm:\n"
    "8-bit grey as P5 (maxval 255), 16-bit grey as P5 (maxval 65535, big-endian samples),\n"
    "colour as P6 (red, green, blue). --frame N selects the frame of encapsulated data.\n"
    "Exit status: 0 decoded, 1 error (message on stderr), 2 the decode failed,\n"
    "3 no image (no pixel data, or a kind the reader leaves undecoded).\n";

const char* const kTagsHelp =
    "usage: calyxa-cli tags FILE\n"
    "Lists the data elements of a DICOM file, one a line: (gggg,eeee) VR length preview.\n";

// Help wins wherever it stands on the line, because both commands ask this before they read their
// arguments. The scan starts at 1 to skip the command's own name.
bool WantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// Writes the header and then the rows one by one, top row first. Each write is checked and the
// first failure ends the loop through ok, but the file is still closed on that path.
bool WriteNetpbm(const TIEBitmap& bmp, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "Cannot create file \"%s\". %s\n", path, std::strerror(errno));
        return false;
    }
    // The stream uses this buffer until fclose, so it must outlive every write; being static also
    // keeps 1 MiB off the stack. setvbuf has to come before the first output.
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const int w = bmp.Width();
    const int h = bmp.Height();
    // Three bytes a pixel is the widest row needed; the 16-bit case uses only the first two
    // thirds.
    std::vector<uint8_t> line(static_cast<size_t>(w) * 3);
    bool ok = true;
    switch (bmp.PixelFormat()) {
    case TIEPixelFormat::ie8g:
        ok = std::fprintf(f, "P5\n%d %d\n255\n", w, h) > 0;
        for (int y = 0; ok && y < h; ++y)
            ok = std::fwrite(bmp.Scanline(y), 1, static_cast<size_t>(w), f) == static_cast<size_t>(w);
        break;
    case TIEPixelFormat::ie16g:
        ok = std::fprintf(f, "P5\n%d %d\n65535\n", w, h) > 0;
        for (int y = 0; ok && y < h; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(bmp.Scanline(y));
            auto* out = reinterpret_cast<uint16_t*>(line.data());
            // On a little-endian host 0x1234 becomes 0x3412, which lies in memory as the bytes 12
            // 34. The cast drops the bits that the left shift pushes above 16.
            for (int x = 0; x < w; ++x) // Netpbm samples are big-endian
                out[x] = static_cast<uint16_t>((row[x] >> 8) | (row[x] << 8));
            ok = std::fwrite(line.data(), 1, 2 * static_cast<size_t>(w), f) == 2 * static_cast<size_t>(w);
        }
        break;
    case TIEPixelFormat::ie24RGB:
        ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0;
        for (int y = 0; ok && y < h; ++y) {
            const uint8_t* row = bmp.Scanline(y);
            for (int x = 0; x < w; ++x) {
                // The bitmap's rows hold blue, green, red, and P6 wants red first, so bytes 0 and
                // 2 of each pixel change places.
                line[3 * static_cast<size_t>(x)] = row[3 * x + 2];
                line[3 * static_cast<size_t>(x) + 1] = row[3 * x + 1];
                line[3 * static_cast<size_t>(x) + 2] = row[3 * x];
            }
            ok = std::fwrite(line.data(), 1, 3 * static_cast<size_t>(w), f) == 3 * static_cast<size_t>(w);
        }
        break;
    // Other pixel formats have no Netpbm form here and count as a failure.
    default:
        ok = false;
        break;
    }
    // Buffered data may reach the disk only now, so a full disk can first show up in the result of
    // fclose.
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "Cannot write file \"%s\". %s\n", path, std::strerror(errno));
    return ok;
}

bool IsTextVR(std::string_view vr)
{
    static constexpr std::string_view kText[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO",
                                                 "LT", "PN", "SH", "ST", "TM", "UI", "UT"};
    for (auto t : kText)
        if (vr == t)
            return true;
    return false;
}

// Text is cut after 64 bytes and other data after 16, with dots to mark the cut. An element
// without data gives an empty preview.
std::string Preview(const TIEDICOMTag& tag)
{
    if (!tag.Data || tag.DataLen <= 0)
        return {};
    // The VR is taken as exactly two characters, with no need for a terminating zero.
    const std::string_view vr(tag.DataType, 2);
    const auto n = static_cast<size_t>(tag.DataLen);
    std::string out;
    if (IsTextVR(vr)) {
        constexpr size_t kMax = 64;
        for (size_t i = 0; i < n && i < kMax; ++i) {
            const auto c = static_cast<unsigned char>(tag.Data[i]);
            // Bytes outside printable ASCII become dots, which keeps each element on one line:
            // "ID" followed by a zero byte shows as "ID.".
            out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        if (n > kMax)
            out += "...";
    } else {
        constexpr size_t kMax = 16;
        // Room for two hex digits and the terminating zero; the bytes 0x01 0xff come out as "01
        // ff".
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

int CliDecode(int argc, char** argv)
{
    if (WantsHelp(argc, argv)) {
        std::fputs(kDecodeHelp, stdout);
        return kExitDecoded;
    }
    std::vector<const char*> args;
    int frame = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frame") == 0) {
            if (i + 1 >= argc) {
                std::fputs("calyxa-cli decode: --frame needs a number\n", stderr);
                return kExitError;
            }
            const char* s = argv[++i];
            const auto res = std::from_chars(s, s + std::strlen(s), frame);
            // from_chars stops at the first character it can't use, so the whole argument must
            // have been consumed: "12x" stops at the x and is refused, as are an empty string and
            // a number too large for int.
            if (res.ec != std::errc() || *res.ptr != '\0') {
                std::fprintf(stderr, "calyxa-cli decode: \"%s\" is not a frame number\n", s);
                return kExitError;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() != 2) {
        std::fputs(kDecodeHelp, stderr);
        return kExitError;
    }
    TImageIO io;
    io.Params.ImageIndex = frame;
    try {
        io.LoadFromFileDICOM(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitError;
    }
    // Tested before the bitmap, so an aborted decode gives status 2 whether or not it left an
    // image behind.
    if (io.Aborting)
        return kExitAborted;
    const TIEBitmap& bmp = *io.IEBitmap();
    // OUT is opened only after this test, so an existing file there stays untouched when the load
    // fails or there is no image.
    if (bmp.PixelFormat() == TIEPixelFormat::ienull || bmp.IsEmpty())
        return kExitNoImage;
    return WriteNetpbm(bmp, args[1]) ? kExitDecoded : kExitError;
}

int CliTags(int argc, char** argv)
{
    if (WantsHelp(argc, argv)) {
        std::fputs(kTagsHelp, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kTagsHelp, stderr);
        return 1;
    }
    // Declared outside the try block because the tags are listed after the file has been closed.
    // If parsing throws, nothing is listed, not even the elements already read.
    TIOParamsVals params;
    try {
        TFileStream file(argv[1], TFileStream::TMode::fmOpenRead);
        bool aborting = false;
        // The record keeps a pointer to aborting, so the flag must live until the parse returns.
        TProgressRec progress{&aborting};
        ParseDicomStream(file, params, nullptr, progress, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const TIEDICOMTags& tags = params.DICOM_Tags;
    for (int i = 0; i < tags.Count(); ++i) {
        const TIEDICOMTag& t = *tags.GetTag(i);
        // A zero byte in the VR would end the string early for printf, so it is shown as a dash;
        // an element with no VR prints "--".
        const char vr[3] = {t.DataType[0] ? t.DataType[0] : '-', t.DataType[1] ? t.DataType[1] : '-', 0};
        // A patient ID element holding "ID" prints as "(0010,0020) LO 2 ID".
        std::printf("(%04x,%04x) %s %d %s\n", t.Group, t.Element, vr, t.DataLen, Preview(t).c_str());
    }
    return 0;
}
