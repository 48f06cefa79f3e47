// Every input the fuzzers found a fault with, kept in tests/crashers/, loaded the way its fuzz target
// loads it: it must end with the outcome recorded for it below, without a crash or a hang (the
// sanitizer build checks the memory accesses). A file's name begins with its target:
//   load-*      a whole file, through LoadFromStreamDICOM (frame 1 selected)
//   tags-*      a tag list stream, through TIEDICOMTags::LoadFromStream (appended to one entry)
//   rle-*, jpeg-*   a pixel data header (fuzz/FuzzSupport.h) and the pixel data value behind it
//   lossless-*  a lossless JPEG header (fuzz/FuzzSupport.h) and the JPEG data behind it
//   dataset-*   a whole file, through the data set tree and its DICOM JSON (true: well-formed UTF-8)
#include "../../fuzz/PixelDataHarness.h"

#include "Errors.h"
#include "FrameCodecCall.h"
#include "LosslessJPEG.h"
#include "PixelData.h"
#include "TImageRead.h"
#include "TDataSetTree.h"
#include "TDicomJson.h"
#include "TIEBufferedReadStream.h"
#include "TIEDICOMTags.h"
#include "TImageIO.h"
#include "TMemoryStream.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calyxa {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Outcome {
    Image,       // decoded: an image in the buffer, Aborting false
    NoImage,     // nothing decoded, no failure: the buffer stays empty, Aborting false
    Aborting,    // the decode failed: Aborting true
    OutOfMemory, // EOutOfMemory ("Out of memory")
    True,        // lossless decoder: true
    False,       // lossless decoder: false
    Loaded,      // tag list: loaded without error
};

const char* Name(Outcome o)
{
    switch (o) {
    case Outcome::Image: return "image";
    case Outcome::NoImage: return "no image";
    case Outcome::Aborting: return "aborting";
    case Outcome::OutOfMemory: return "out of memory";
    case Outcome::True: return "true";
    case Outcome::False: return "false";
    case Outcome::Loaded: return "loaded";
    }
    return "?";
}

struct Expected {
    Outcome What;
    std::optional<TReadStatus> Status; // why the read ended so (not for tags-*)
    int Entries = -1;                  // tags-*: the entries loaded (besides the one already in the list)
};

// What a replay gives: the outcome and the status the read reported.
struct Result {
    Outcome What;
    std::optional<TReadStatus> Status;
};

// The outcome each crasher must have. A new file in tests/crashers/ needs its line here.
const std::map<std::string, Expected> kOutcomes = {
    // One byte after the last element: stepping back over VR bytes that were never read moved the
    // parser before the element, and it read the same zeros forever, adding a tag each time.
    {"load-header-cut-one-byte-after-element", {Outcome::NoImage, TReadStatus::NotAnImage}},
    // RGB RLE with a Rows of 0: the colour planes were addressed through the empty buffer's null.
    {"load-rle-colour-zero-rows.dcm", {Outcome::NoImage, TReadStatus::NotAnImage}},
    // Native planar RGB without Rows and Columns: the same through the native colour decoder.
    {"load-native-planar-colour-no-rows", {Outcome::NoImage, TReadStatus::NotAnImage}},
    // Text read as UTF-8 gave a four-byte form above U+10FFFF, which iconv passed on: the JSON was
    // no UTF-8.
    {"dataset-utf8-above-10ffff", {Outcome::True, std::nullopt}},
    // A JPEG 2000 codestream of 128 x 32768 pixels in 233 bytes, in a data set of a few pixels:
    // OpenJPEG spent seconds on the empty tiles of a picture the file never declared.
    {"j2k-codestream-larger-than-rows-columns", {Outcome::Aborting, TReadStatus::Corrupt}},
    // HTJ2K code-block data that fails one of OpenJPH 0.9's assertions (the first byte of its MEL
    // segment), which aborts the process that decodes it: now the child process.
    {"htj2k-code-block-data-failing-an-openjph-assertion", {Outcome::Aborting, TReadStatus::Corrupt}},
    // A packet header that gives a code block more bytes than the codestream holds: OpenJPH 0.9
    // clears them past the end of its buffer (a heap overflow, in the child process now).
    {"htj2k-code-block-longer-than-the-codestream", {Outcome::Aborting, TReadStatus::Corrupt}},
};

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Outcome ImageOutcome(bool aborting, const TIEBitmap& bitmap)
{
    if (aborting)
        return Outcome::Aborting;
    return bitmap.IsEmpty() ? Outcome::NoImage : Outcome::Image;
}

Result LoadFile(const Bytes& bytes)
{
    TImageIO io;
    io.Params.ImageIndex = 1;
    TMemoryStream stream(bytes);
    try {
        io.LoadFromStreamDICOM(stream);
    } catch (const EOutOfMemory&) {
        return {Outcome::OutOfMemory, io.Status};
    }
    return {ImageOutcome(io.Aborting, *io.IEBitmap()), io.Status};
}

Result LoadTags(const Bytes& bytes, int& entries)
{
    TIEDICOMTags tags;
    auto first = std::make_unique<uint8_t[]>(3);
    std::copy_n("ID", 3, first.get());
    tags.AddTag(0x0010, 0x0020, "LO", std::move(first), 2);
    TMemoryStream stream(bytes);
    struct Count {
        TIEDICOMTags& t;
        int& n;
        ~Count() { n = t.Count() - 1; }
    } count{tags, entries};
    tags.LoadFromStream(stream);
    EXPECT_EQ(tags.GetTagString(0), "ID");
    return {Outcome::Loaded, std::nullopt};
}

Result DecodePixelData(const Bytes& bytes, const char* transferSyntax)
{
    using fuzz::PixelDataHeader;
    if (bytes.size() < PixelDataHeader::kSize)
        return {Outcome::NoImage, std::nullopt};
    const PixelDataHeader h = PixelDataHeader::Read(bytes.data());
    TMemoryStream source(Bytes(bytes.begin() + PixelDataHeader::kSize, bytes.end()));
    TIEBufferedReadStream reader(source);
    TIOParamsVals params;
    params.ImageIndex = h.ImageIndex;
    TIEBitmap bitmap;
    TImageRead ctx;
    ctx.Output.IOParams = &params;
    ctx.Output.Bitmap = &bitmap;
    ctx.Source.Stream = &reader;
    ctx.Source.StreamSize = source.Size();
    fuzz::SetImageAttributes(ctx, h, transferSyntax);
    try {
        ReadPixelData(ctx);
    } catch (const EOutOfMemory&) {
        return {Outcome::OutOfMemory, std::nullopt};
    }
    return {ImageOutcome(IsAborting(ctx.Status), bitmap), ctx.Status};
}

Result DecodeLossless(const Bytes& bytes)
{
    using fuzz::LosslessHeader;
    if (bytes.size() < LosslessHeader::kSize)
        return {Outcome::False, std::nullopt};
    const LosslessHeader h = LosslessHeader::Read(bytes.data());
    const size_t samples = size_t{h.Width} * h.Height * h.Components;
    std::vector<uint8_t> buf8((h.Mode & LosslessHeader::kOut8) ? samples : 0);
    std::vector<uint16_t> buf16((h.Mode & LosslessHeader::kOut16) ? samples : 0);
    const TLosslessFrameShape shape{h.Width, h.Height, h.Components};
    const TLosslessFrameShape* expected = (h.Mode & LosslessHeader::kExpected) ? &shape : nullptr;
    Bytes jpeg(bytes.begin() + LosslessHeader::kSize, bytes.end());
    TReadStatus status;
    if (h.Mode & LosslessHeader::kStreamApi) {
        TMemoryStream stream(jpeg);
        const auto all = static_cast<int64_t>(jpeg.size());
        status = ReadStatusOf(
            DecodeLosslessJPEG(stream, buf16, buf8, (h.Mode & LosslessHeader::kShortCount) ? all / 2 : all, expected));
    } else {
        status = ReadStatusOf(DecodeLosslessJPEGBuffer(jpeg, buf16, buf8, expected));
    }
    const bool ok = status == TReadStatus::Done || status == TReadStatus::UnsupportedLayout;
    return {ok ? Outcome::True : Outcome::False, status};
}

// The data set tree's JSON of a file: true when it is an object in well-formed UTF-8.
Result DataSetJson(const Bytes& bytes)
{
    const std::string json = TDicomJson::Write(TDataSetTree::Read(bytes));
    bool ok = !json.empty() && json.front() == '{';
    for (size_t i = 0; ok && i < json.size();) {
        const auto c = static_cast<unsigned char>(json[i]);
        const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (n == 9 || i + n >= json.size() + (n == 0 ? 1 : 0)) {
            ok = false;
            break;
        }
        uint32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(json[i + k]);
            ok = ok && (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        ok = ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        i += n + 1;
    }
    return {ok ? Outcome::True : Outcome::False, std::nullopt};
}

// Loads one crasher the way its target does; exceptions other than the defined ones escape.
Result Replay(const std::string& name, const Bytes& bytes, int& entries)
{
    try {
        if (name.rfind("load-", 0) == 0)
            return LoadFile(bytes);
        if (name.rfind("tags-", 0) == 0)
            return LoadTags(bytes, entries);
        if (name.rfind("rle-", 0) == 0)
            return DecodePixelData(bytes, "1.2.840.10008.1.2.5");
        if (name.rfind("jpeg-", 0) == 0)
            return DecodePixelData(bytes, "1.2.840.10008.1.2.4.50");
        if (name.rfind("j2k-", 0) == 0)
            return DecodePixelData(bytes, "1.2.840.10008.1.2.4.90");
        if (name.rfind("htj2k-", 0) == 0)
            return DecodePixelData(bytes, "1.2.840.10008.1.2.4.201");
        if (name.rfind("lossless-", 0) == 0)
            return DecodeLossless(bytes);
        if (name.rfind("dataset-", 0) == 0)
            return DataSetJson(bytes);
    } catch (const EOutOfMemory&) {
        return {Outcome::OutOfMemory, std::nullopt};
    }
    ADD_FAILURE() << "no fuzz target named at the start of " << name;
    return {Outcome::NoImage, std::nullopt};
}

// The fuzzers ran with image buffers held to 64 MiB; the crashers are loaded under the same limit.
class Crashers : public testing::Test {
protected:
    void SetUp() override { TIEBitmap::SetAllocationLimit(fuzz::kAllocationLimit); }
    void TearDown() override { TIEBitmap::SetAllocationLimit(fLimit); }

private:
    size_t fLimit = TIEBitmap::AllocationLimit();
};

TEST_F(Crashers, EveryFileEndsWithItsOutcome)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(CALYXA_CRASHERS))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const auto it = kOutcomes.find(name);
        if (it == kOutcomes.end()) {
            ADD_FAILURE() << "no outcome recorded for " << name;
            continue;
        }
        int entries = -1;
        const Result got = Replay(name, ReadFile(path), entries);
        EXPECT_EQ(Name(got.What), std::string(Name(it->second.What)));
        if (it->second.Status) {
            EXPECT_EQ(got.Status, it->second.Status);
        }
        if (it->second.Entries >= 0) {
            EXPECT_EQ(entries, it->second.Entries);
        }
    }
    // No outcome is recorded for a file that is gone.
    for (const auto& [name, expected] : kOutcomes)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(CALYXA_CRASHERS) / name)) << name;
}

} // namespace
} // namespace calyxa
