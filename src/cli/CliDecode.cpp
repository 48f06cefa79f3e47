// calyxa-cli decode FILE OUT [--frame N]: one frame of a DICOM file as a Netpbm file.
#include "CliCommands.h"
#include "TCliContext.h"
#include "TCliReadResult.h"
#include "TImageIO.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace calyxa::cli {

namespace {

bool HasNetpbmForm(TIEPixelFormat format)
{
    return format == TIEPixelFormat::ie8g || format == TIEPixelFormat::ie16g || format == TIEPixelFormat::ie24RGB;
}

// Writes the buffer as P5 or P6; false (after the message, the file removed) when the file cannot
// be created or written.
bool WriteNetpbm(const TIEBitmap& bmp, const std::string& path, const TCliContext& cli)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        cli.Fail(ExitCode::CannotCreate, "Cannot create file \"" + path + "\". " + std::strerror(errno));
        return false;
    }
    // A large buffer for large pictures; it outlives the fclose below.
    std::vector<char> buffer(size_t{1} << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    const int w = bmp.Width();
    const int h = bmp.Height();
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
                line[3 * static_cast<size_t>(x)] = row[3 * x + 2];
                line[3 * static_cast<size_t>(x) + 1] = row[3 * x + 1];
                line[3 * static_cast<size_t>(x) + 2] = row[3 * x];
            }
            ok = std::fwrite(line.data(), 1, 3 * static_cast<size_t>(w), f) == 3 * static_cast<size_t>(w);
        }
        break;
    default: ok = false; break;
    }
    int error = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        // A cut-short picture is not left behind to be taken for the decode (a device or a
        // pipe given as the output is left alone).
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            std::remove(path.c_str());
        cli.Fail(ExitCode::CannotCreate, "Cannot write file \"" + path + "\". " + std::strerror(error));
    }
    return ok;
}

} // namespace

ExitCode CliDecode(std::span<const std::string> args)
{
    TCliContext cli("decode", args);
    int frame = 0;
    cli.IntOption("--frame", frame, 0, INT_MAX);
    if (!cli.Parse(2, 2))
        return ExitCode::Usage;
    const std::string& input = cli.Operand(0);
    const std::string& output = cli.Operand(1);

    TImageIO io;
    io.Params.ImageIndex = frame;
    try {
        io.LoadFromFileDICOM(input);
    } catch (const std::exception& e) {
        return cli.Report(TCliReadResult::Of(io, e, input));
    }
    const TCliReadResult read = TCliReadResult::Of(io, input);
    if (!read.IsDone())
        return cli.Report(read);
    const TIEBitmap& bmp = *io.IEBitmap();
    if (!HasNetpbmForm(bmp.PixelFormat()))
        return cli.Fail(ExitCode::Unsupported, "\"" + input + "\": the image's pixel format has no Netpbm form");
    return WriteNetpbm(bmp, output, cli) ? ExitCode::Done : ExitCode::CannotCreate;
}

} // namespace calyxa::cli
