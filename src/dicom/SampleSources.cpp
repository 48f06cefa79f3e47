#include "SampleSources.h"

#include "ValueMapping.h"

namespace calyxa {

namespace {

using enum TSampleSource;
using enum TMapping;

constexpr TSourceRule kRules[] = {
    {NativeGrey8, WhenTheFileAsks, true,
     "shown as stored, shifted up to 8 bits, unless the file gives a Modality LUT or a VOI"},
    {NativeGrey16, Always, true, "the grey pipeline"},
    {WideGrey, Always, true, "the grey pipeline, from the raw samples into 16 bits"},
    {Bits1, Never, true, "0 and 255"},
    {NativeColour, Never, false, "shown as stored: the top 8 bits of each sample"},
    {ConvertedColour, Never, false, "red, green and blue as converted or looked up"},
    {RLEGrey8, Always, true, "the grey pipeline, samples not shifted"},
    {RLEGrey16, Always, true, "the grey pipeline"},
    {RLEColour, Always, true, "each of the three samples through the pipeline, one range for all"},
    {JPEGGrey8, Always, true, "the grey pipeline"},
    {JPEGGrey16, Always, true, "the grey pipeline"},
};

static_assert(std::size(kRules) == static_cast<size_t>(JPEGGrey16) + 1);

} // namespace

std::span<const TSourceRule> SourceRules() { return kRules; }

const TSourceRule& RuleOf(TSampleSource source) { return kRules[static_cast<size_t>(source)]; }

bool WillMap(const TDICOMContext& ctx, TSampleSource source)
{
    if (ctx.IOParams && ctx.IOParams->KeepStoredValues && ctx.SamplesPerPixel == 1)
        return false;
    switch (RuleOf(source).Mapping) {
    case Never: return false;
    case WhenTheFileAsks: return ctx.Grey.HasVOI() || ctx.Grey.ModalityLut != nullptr;
    case Always: return true;
    }
    return false;
}

void FinishFrame(TDICOMContext& ctx, TSampleSource source)
{
    if (!ctx.Bitmap)
        return;
    const TSourceRule& rule = RuleOf(source);
    const bool sixteen = ctx.Bitmap->PixelFormat() == TIEPixelFormat::ie16g;
    if (source != WideGrey && WillMap(ctx, source)) {
        if (sixteen)
            MapValues16(ctx);
        else
            MapValues8(ctx);
    }
    if (!rule.Inverts)
        return;
    if (sixteen)
        InvertMonochrome1_16(ctx);
    else
        InvertMonochrome1_8(ctx);
}

void FinishWideFrame(TDICOMContext& ctx, std::span<const uint32_t> raw, const TSampleBits& bits)
{
    MapValues32(ctx, raw, bits);
    FinishFrame(ctx, WideGrey);
}

} // namespace calyxa
