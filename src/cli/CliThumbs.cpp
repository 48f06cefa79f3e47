// calyxa-cli thumbs FOLDER OUTDIR: the viewer's thumbnail of every file directly in FOLDER, made by
// the viewer's own builder, written as OUTDIR/<name without its extension>.jpg. One line per file
// on standard output: the file's name, the stored size and the build time; a file that got the red
// placeholder (it cannot be read, its decode failed, or its layout is one the reader does not
// decode), or a black picture because it holds no image, is named on standard error with the
// reason and counted as failed.
#include "CliCommands.h"
#include "TCliContext.h"
#include "TCliReadResult.h"
#include "TFileStream.h"
#include "TNaturalOrder.h"
#include "TThumbBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace calyxa::cli {

namespace fs = std::filesystem;

namespace {

// The files directly in folder (symbolic links to files included), in natural name order.
std::vector<fs::path> FilesOf(const fs::path& folder, std::error_code& ec)
{
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return TNaturalOrder::Less(a.filename().native(), b.filename().native());
    });
    return files;
}

// Why a build got the placeholder or a black picture, in the words every command uses for that
// outcome of a read.
TCliReadResult WhyNotItsOwn(const TThumbBuildResult& result, TImageIO& io, const std::string& input)
{
    if (!result.Error)
        return TCliReadResult::Of(io, result.Facts, input); // the reader's flag, or its empty buffer
    try {
        std::rethrow_exception(result.Error);
    } catch (const std::exception& e) {
        return TCliReadResult::Of(e, input);
    } catch (...) {
        return {ExitCode::Internal, "\"" + input + "\": internal error"};
    }
}

} // namespace

ExitCode CliThumbs(std::span<const std::string> args)
{
    TCliContext cli("thumbs", args);
    if (!cli.Parse(2, 2))
        return ExitCode::Usage;
    const fs::path folder = cli.Operand(0);
    const fs::path outDir = cli.Operand(1);

    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return cli.Fail(ExitCode::NoInput, "\"" + folder.native() + "\" is not a folder");
    const std::vector<fs::path> files = FilesOf(folder, ec);
    if (ec)
        return cli.Fail(ExitCode::NoInput, "\"" + folder.native() + "\" cannot be read: " + ec.message());
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec))
        return cli.Fail(ExitCode::CannotCreate, "\"" + outDir.native() + "\" is not a folder and cannot be made one");

    TThumbBuilder builder;
    std::set<fs::path> written;
    bool notItsOwn = false; // some file got the placeholder, or a black picture for want of an image
    bool unwritten = false;
    for (const fs::path& file : files) {
        TThumbData r;
        r.Name = file;
        const auto start = std::chrono::steady_clock::now();
        const TThumbBuildResult result = builder.BuildThumbnail(r);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        // <name without extension>.jpg; should two files of the folder share that, the later one
        // keeps its whole name (a.dcm and a.ima: a.jpg and a.ima.jpg).
        fs::path target = outDir / file.stem();
        target += ".jpg";
        if (written.count(target)) {
            target = outDir / file.filename();
            target += ".jpg";
        }
        std::printf("%s\t%d x %d%s\t%.1f ms\n", file.filename().c_str(), r.ThumbWidth.load(), r.ThumbHeight.load(),
                    result.Placeholder   ? " (placeholder)"
                        : result.NoImage ? " (no image)"
                                         : "",
                    ms);
        if (result.Placeholder || result.NoImage) {
            notItsOwn = true;
            cli.Report(WhyNotItsOwn(result, *builder.ThumbIO, file.native()));
        }
        if (!r.Image)
            continue;
        try {
            TFileStream out(target, TFileStream::TMode::fmCreate);
            const std::vector<uint8_t>& jpeg = r.Image->Data();
            out.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
            written.insert(target);
        } catch (const std::exception& e) {
            unwritten = true;
            cli.Report(TCliReadResult::Of(e, target.native()));
        }
    }
    if (std::fflush(stdout) != 0)
        return cli.Fail(ExitCode::CannotCreate, "cannot write the list to standard output");
    if (unwritten)
        return ExitCode::CannotCreate;
    return notItsOwn ? ExitCode::Partial : ExitCode::Done;
}

} // namespace calyxa::cli
