// The table of how each decoder's samples reach the display, row by row: a frame of two values
// finished as its source says, in a MONOCHROME1 data set so that the inversion shows too.
#include "SampleSources.h"
#include "TImageRead.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calyxa;
using namespace calyxa::test;

namespace {

// Holds one frame and the context that describes it. ctx.Output.Bitmap points at this object's own
// bmp, so a Frame must stay where it was built: a copy would still point at the first one's
// bitmap.
struct Frame {
    TIEBitmap bmp;
    TImageRead ctx;

    Frame(bool sixteen, bool withWindow)
    {
        bmp.Allocate(2, 1, sixteen ? TIEPixelFormat::ie16g : TIEPixelFormat::ie8g);
        if (sixteen) {
            auto* p = reinterpret_cast<uint16_t*>(bmp.Scanline(0));
            p[0] = 10;
            p[1] = 20;
        } else {
            bmp.Scanline(0)[0] = 10;
            bmp.Scanline(0)[1] = 20;
        }
        ctx.Output.Bitmap = &bmp;
        ctx.Image.Columns = 2;
        ctx.Image.Rows = 1;
        ctx.Image.PhotometricInterpretation = "MONOCHROME1";
        if (withWindow) // bounds 10 and 19: 10 is black, 20 white
            ctx.Output.Grey.Windows.push_back(TFileWindow{TVOIWindow{15, 10}, {}});
    }
    // Widens both depths to 32 bits, so that one expected vector serves 8-bit and 16-bit frames.
    std::vector<uint32_t> Values() const
    {
        if (bmp.PixelFormat() == TIEPixelFormat::ie16g) {
            const auto* p = reinterpret_cast<const uint16_t*>(bmp.Scanline(0));
            return {p[0], p[1]};
        }
        return {bmp.Scanline(0)[0], bmp.Scanline(0)[1]};
    }
};

// Tells which sources finish into a 16-bit bitmap. WideGrey belongs here although its raw samples
// are 32-bit. A new 16-bit source left out of this list would get an 8-bit frame and a full scale
// of 255.
bool SixteenBits(TSampleSource s)
{
    return s == TSampleSource::NativeGrey16 || s == TSampleSource::WideGrey || s == TSampleSource::RLEGrey16
        || s == TSampleSource::JPEGGrey16;
}

} // namespace

TEST(SampleSources, EveryRowAsItSays)
{
    const auto rules = SourceRules();
    for (size_t i = 0; i < rules.size(); ++i) {
        const TSourceRule& rule = rules[i];
        EXPECT_EQ(static_cast<size_t>(rule.Source), i) << "the rows follow the sources' order";
        // Compares addresses, so RuleOf must return the table's own row, not an equal copy.
        EXPECT_EQ(&RuleOf(rule.Source), &rule);
        EXPECT_NE(std::string(rule.Reason), "");
        const bool sixteen = SixteenBits(rule.Source);
        const uint32_t full = sixteen ? 65535 : 255;
        for (const bool withWindow : {false, true}) {
            SCOPED_TRACE(std::string(rule.Reason) + (withWindow ? ", with a window" : ""));
            Frame f(sixteen, withWindow);
            if (rule.Source == TSampleSource::WideGrey) {
                const std::vector<uint32_t> raw = {10, 20};
                // Wide samples come in as a separate vector. The depth is set first because
                // TSampleBits::Of is given the image.
                f.ctx.Image.BitsAllocated = f.ctx.Image.BitsStored = 32;
                FinishWideFrame(f.ctx.Image, f.ctx.Output, raw, TSampleBits::Of(f.ctx.Image));
            } else {
                FinishFrame(f.ctx.Image, f.ctx.Output, rule.Source);
            }
            const bool mapped = rule.Mapping == TMapping::Always
                || (rule.Mapping == TMapping::WhenTheFileAsks && withWindow);
            // Mapped, 10 becomes 0 and 20 full scale, with or without a window. Inversion is
            // applied after that: in 8 bits {0, 255} turns into {255, 0}, and unmapped {10, 20}
            // into {245, 235}.
            std::vector<uint32_t> want = mapped ? std::vector<uint32_t>{0, full} : std::vector<uint32_t>{10, 20};
            if (rule.Inverts)
                want = {full - want[0], full - want[1]};
            EXPECT_EQ(f.Values(), want);
        }
    }
}

// A caller that keeps the stored values gets them as stored, whatever the source (the viewer maps
// them itself).
TEST(SampleSources, KeptStoredValuesAreNotMapped)
{
    for (const TSampleSource s : {TSampleSource::NativeGrey8, TSampleSource::NativeGrey16, TSampleSource::RLEGrey8,
                                  TSampleSource::JPEGGrey16}) {
        TIOParamsVals params;
        params.KeepStoredValues = true;
        // The window is there so that a source mapping at the file's request would map, were the
        // stored values not kept.
        Frame f(SixteenBits(s), true);
        f.ctx.Output.IOParams = &params;
        // Replaces the constructor's MONOCHROME1, so that no inversion is expected.
        f.ctx.Image.PhotometricInterpretation = "MONOCHROME2";
        EXPECT_FALSE(WillMap(f.ctx.Image, f.ctx.Output, s));
        FinishFrame(f.ctx.Image, f.ctx.Output, s);
        EXPECT_EQ(f.Values(), (std::vector<uint32_t>{10, 20}));
    }
}
