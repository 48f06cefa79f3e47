// The one place where decoded samples become display values. Every decoder leaves the frame's
// samples in the image buffer and names their source; FinishFrame maps them by the row of this
// table, so that the few sources this reader shows differently stand side by side.
#pragma once

#include "TImageDescription.h"
#include "TReadOutput.h"
#include "TSampleBits.h"

#include <cstdint>
#include <span>

namespace calyxa {

enum class TSampleSource : uint8_t {
    NativeGrey8,     // native grey of up to 8 bits stored (codec-decoded frames too)
    NativeGrey16,    // native grey of 9 to 16 bits stored (codec-decoded frames too)
    WideGrey,        // native or RLE grey of 17 to 32 bits, written from its raw samples
    Bits1,           // 1 bit allocated: 0 and 255
    NativeColour,    // native colour, the top 8 stored bits of each sample
    ConvertedColour, // YBR_FULL and YBR_FULL_422 converted to RGB, palette colour
    RLEGrey8,        // RLE grey of up to 8 bits stored
    RLEGrey16,       // RLE grey of 9 to 16 bits stored
    RLEColour,       // RLE colour that needed no conversion
    JPEGGrey8,       // baseline and lossless JPEG grey of 8 bits
    JPEGGrey16,      // lossless and 12-bit JPEG grey
};

// Whether a source's samples go through the grey pipeline (modality, VOI, stretch).
enum class TMapping : uint8_t {
    Never,
    WhenTheFileAsks, // only when the file gives a Modality LUT or a VOI (a window or a VOI LUT)
    Always,
};

struct TSourceRule {
    TSampleSource Source;
    TMapping Mapping;
    bool Inverts;       // MONOCHROME1 and Presentation LUT Shape INVERSE invert the result
    const char* Reason; // why the source is shown so
};

// Every source's rule, in the order of TSampleSource.
std::span<const TSourceRule> SourceRules();
const TSourceRule& RuleOf(TSampleSource source);

// True when FinishFrame will map the source's samples for this frame (never while the caller
// keeps the stored values): a decoder of native grey of up to 8 bits then leaves the stored values
// as they are instead of shifting them up to 8 bits.
bool WillMap(const TImageDescription& image, const TReadOutput& out, TSampleSource source);

// Maps the samples in out.Bitmap by the source's rule and inverts them where the rule says so.
// WideGrey is mapped from its raw samples (the frame's, row by row) into the 16-bit buffer, also
// for a caller that keeps stored values (they do not fit the buffer).
void FinishFrame(const TImageDescription& image, TReadOutput& out, TSampleSource source);
void FinishWideFrame(const TImageDescription& image, TReadOutput& out, std::span<const uint32_t> raw,
                     const TSampleBits& bits);

} // namespace calyxa
