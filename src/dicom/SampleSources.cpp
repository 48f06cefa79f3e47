/*
 * Turns the samples a decoder left in the image buffer into display values, steered by a table
 * with one row per sample source. FinishFrame looks up the source's row, sends the buffer through
 * the value mapping when WillMap agrees, then inverts it if the row allows. FinishWideFrame maps
 * from the raw samples first and enters FinishFrame for the inversion alone.
 */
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

// RuleOf indexes the table by the enumerator's value, so rows must keep the order of
// TSampleSource; this checks only their number, and counts on JPEGGrey16 being the last
// enumerator.
static_assert(std::size(kRules) == static_cast<size_t>(JPEGGrey16) + 1);

} // namespace

std::span<const TSourceRule> SourceRules() { return kRules; }

const TSourceRule& RuleOf(TSampleSource source) { return kRules[static_cast<size_t>(source)]; }

bool WillMap(const TImageDescription& image, const TReadOutput& out, TSampleSource source)
{
    if (out.IOParams && out.IOParams->KeepStoredValues && image.SamplesPerPixel == 1)
        return false;
    switch (RuleOf(source).Mapping) {
    case Never: return false;
    case WhenTheFileAsks: return out.Grey.HasVOI() || out.Grey.ModalityLut != nullptr;
    case Always: return true;
    }
    return false;
}

void FinishFrame(const TImageDescription& image, TReadOutput& out, TSampleSource source)
{
    if (!out.Bitmap)
        return;
    const TSourceRule& rule = RuleOf(source);
    const bool sixteen = out.Bitmap->PixelFormat() == TIEPixelFormat::ie16g;
    // WideGrey's row says Always, but MapValues32 has already mapped it; without this test it
    // would be mapped twice.
    if (source != WideGrey && WillMap(image, out, source)) {
        if (sixteen)
            MapValues16(image, out);
        else
            MapValues8(image, out);
    }
    // Reached even when mapping was skipped: Bits1 is never mapped, yet goes on to the inversion.
    if (!rule.Inverts)
        return;
    if (sixteen)
        InvertMonochrome1_16(image, out);
    else
        InvertMonochrome1_8(image, out);
}

void FinishWideFrame(const TImageDescription& image, TReadOutput& out, std::span<const uint32_t> raw,
                     const TSampleBits& bits)
{
    MapValues32(image, out, raw, bits);
    FinishFrame(image, out, WideGrey);
}

} // namespace calyxa
