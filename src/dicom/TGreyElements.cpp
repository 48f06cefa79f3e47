/*
 * Collects the elements that govern grey display as the parser meets them, and turns them into one
 * TGreyPipeline. Take sorts each element by its nesting path into the top-level, shared or
 * per-frame place, or into one of the two LUT records. Build chooses between those places, so it
 * has to run after the elements have been taken. Rescale and window are chosen separately and may
 * come from different places.
 */
#include "TGreyElements.h"

#include "ByteOrder.h"
#include "ColourSpace.h"
#include "DicomValues.h"
#include "TImageDescription.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

namespace calyxa {

namespace {

// Tags with the group in the high 16 bits, the form in which they are compared with a nesting
// level's Tag.
constexpr uint32_t kModalityLutSequence = 0x00283000;
constexpr uint32_t kVOILutSequence = 0x00283010;
constexpr uint32_t kSharedGroups = 0x52009229;
constexpr uint32_t kPerFrameGroups = 0x52009230;
constexpr uint32_t kPixelValueTransformation = 0x00289145;
constexpr uint32_t kFrameVOILut = 0x00289132;

std::string Text(const uint8_t* value, int32_t length)
{
    if (!value || length <= 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(value);
    // The value need not end in a NUL: strnlen stops at the first one or at length, whichever
    // comes first.
    std::string s(p, strnlen(p, static_cast<size_t>(length)));
    // Strips control characters as well as spaces at the end; at the start only spaces go.
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ')
        ++a;
    return s.substr(a);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The values of a multi-valued text, split at the backslashes.
std::vector<std::string_view> Values(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. Empty values keep their
    // place, so index i still means the same window in each list; an empty text gives one empty
    // value.
    std::vector<std::string_view> out;
    size_t at = 0;
    for (;;) {
        const size_t bs = text.find('\\', at);
        out.push_back(text.substr(at, bs == std::string_view::npos ? std::string_view::npos : bs - at));
        if (bs == std::string_view::npos)
            return out;
        at = bs + 1;
    }
}

// Rescale and window elements into a place that holds them.
bool TakeRescaleOrWindow(TRescaleAndWindow& to, uint32_t tag, const std::string& text)
{
    // Either an intercept or a slope marks the place as holding a rescale, and the other keeps its
    // default of 0 or 1. Rescale type, explanation and function set no flag, so on their own they
    // do not make Build prefer a place.
    switch (tag) {
    case 0x00281050:
        to.Centers = text;
        to.HasWindow = true;
        return true;
    case 0x00281051:
        to.Widths = text;
        to.HasWindow = true;
        return true;
    case 0x00281055: to.Explanations = text; return true;
    case 0x00281056: to.Function = Upper(text); return true;
    case 0x00281052:
        to.Intercept = FirstDecimal(text, 0);
        to.HasRescale = true;
        return true;
    case 0x00281053:
        to.Slope = FirstDecimal(text, 1);
        to.HasRescale = true;
        return true;
    case 0x00281054: to.RescaleType = text; return true;
    default: return false;
    }
}

// Keeps the raw bytes with their byte order flags. The descriptor cannot be read fully yet,
// because the sign of its first mapped value depends on image attributes that only Build is given.
void TakeLut(TLutElements& to, uint32_t tag, std::string_view vr, const uint8_t* value, int32_t length, bool swapped)
{
    const auto bytes = [&] {
        return value && length > 0 ? std::vector<uint8_t>(value, value + length) : std::vector<uint8_t>{};
    };
    switch (tag) {
    case 0x00283002:
        to.Descriptor = bytes();
        to.DescriptorSwapped = swapped;
        to.DescriptorVR = std::string(vr);
        break;
    case 0x00283006:
        to.Data = bytes();
        to.DataSwapped = swapped;
        break;
    case 0x00283003: to.Explanation = Text(value, length); break;
    default: break;
    }
}

// The table of a LUT Sequence's item; nullptr without a usable one. The first value mapped is
// signed when the values the table maps are (PS3.3 C.11.1.1.1: the Modality LUT's follows Pixel
// Representation) or when the descriptor's VR is SS.
std::shared_ptr<const TLookupTable> MakeLut(const TLutElements& lut, bool signedValues)
{
    const bool signedFirst = signedValues || lut.DescriptorVR == "SS";
    // The descriptor is three 16-bit words: the number of entries, the first value mapped and the
    // bits of an entry.
    if (lut.Descriptor.size() < 6 || lut.Data.empty())
        return nullptr;
    const auto word = [&](size_t i) {
        // Bytes 00 10 load as 0x1000, and when flagged as swapped become 0x0010.
        const uint16_t v = LoadLE16(lut.Descriptor.data() + 2 * i);
        return lut.DescriptorSwapped ? Swap16(v) : v;
    };
    const uint16_t first = word(1);
    // The word 0xFC00 is -1024 when signed and 64512 when not.
    const int32_t firstMapped = signedFirst ? static_cast<int16_t>(first) : first;
    auto table = TLookupTable::Make(word(0), firstMapped, word(2), lut.Data, lut.DataSwapped);
    if (!table)
        return nullptr;
    return std::make_shared<const TLookupTable>(std::move(*table));
}

// Expects the upper-case name that TakeRescaleOrWindow stores; an absent or unknown name gives
// Linear.
TVOIFunction FunctionOf(const std::string& name)
{
    if (name == "LINEAR_EXACT")
        return TVOIFunction::LinearExact;
    if (name == "SIGMOID")
        return TVOIFunction::Sigmoid;
    return TVOIFunction::Linear;
}

// The usable windows of a place, in its order: centre i with width i.
std::vector<TFileWindow> WindowsOf(const TRescaleAndWindow& at)
{
    std::vector<TFileWindow> out;
    const std::vector<std::string_view> centers = Values(at.Centers);
    const std::vector<std::string_view> widths = Values(at.Widths);
    const std::vector<std::string_view> explanations = Values(at.Explanations);
    const TVOIFunction function = FunctionOf(at.Function);
    // A centre without a width, or the reverse, is dropped: 3 centres and 2 widths give at most 2
    // windows.
    for (size_t i = 0; i < std::min(centers.size(), widths.size()); ++i) {
        TFileWindow w;
        w.Window.Center = FirstDecimal(centers[i], NAN);
        w.Window.Width = FirstDecimal(widths[i], NAN);
        w.Window.Function = function;
        if (!IsUsableWindow(w.Window))
            continue;
        // Indexed by i and not by the size of out, so an explanation stays with its own window
        // when an earlier one was skipped.
        if (i < explanations.size())
            w.Explanation = std::string(explanations[i]);
        out.push_back(std::move(w));
    }
    return out;
}

} // namespace

void TGreyElements::Take(const TElementNesting& nesting, uint16_t group, uint16_t element, std::string_view vr,
                         const uint8_t* value, int32_t length, bool swapped, int frame)
{
    const uint32_t tag = (static_cast<uint32_t>(group) << 16) | element;
    const std::vector<TNestingLevel>& at = nesting.Levels();
    if (at.empty()) {
        // The shape is stored in upper case because Build compares it exactly. The group test
        // spares making a string of every unrelated top-level element.
        if (tag == 0x20500020)
            fPresentationShape = Upper(Text(value, length));
        else if ((tag >> 16) == 0x0028)
            TakeRescaleOrWindow(fTop, tag, Text(value, length));
        return;
    }
    // A LUT Sequence's first item.
    if (at.size() == 2 && at[1].Item && at[1].Index == 0) {
        // Two levels are a sequence at the top of the data set and its item, so elements nested
        // deeper inside a LUT item are not taken for the table's own.
        if (at[0].Tag == kModalityLutSequence)
            TakeLut(fModalityLut, tag, vr, value, length, swapped);
        else if (at[0].Tag == kVOILutSequence)
            TakeLut(fVOILut, tag, vr, value, length, swapped);
        return;
    }
    // A functional group macro's item inside the shared item or the shown frame's item.
    if (at.size() == 4 && at[1].Item && at[3].Item && at[3].Index == 0
        && (at[2].Tag == kPixelValueTransformation || at[2].Tag == kFrameVOILut)) {
        // The four levels are the functional groups sequence, its item, the macro's sequence and
        // its item. frame counts from 0 as Index does: for frame 2 only the per-frame item with
        // Index 2 is taken.
        TRescaleAndWindow* to = nullptr;
        if (at[0].Tag == kSharedGroups && at[1].Index == 0)
            to = &fShared;
        else if (at[0].Tag == kPerFrameGroups && at[1].Index == frame)
            to = &fPerFrame;
        if (to)
            TakeRescaleOrWindow(*to, tag, Text(value, length));
    }
}

TGreyPipeline TGreyElements::Build(const TImageDescription& image) const
{
    TGreyPipeline p;
    // The place is chosen as a whole, not value by value: a per-frame item that gives only a slope
    // uses intercept 0, even when the shared item has another intercept.
    const TRescaleAndWindow* rescale = fPerFrame.HasRescale ? &fPerFrame : fShared.HasRescale ? &fShared : &fTop;
    p.Slope = rescale->Slope;
    p.Intercept = rescale->Intercept;
    p.RescaleType = rescale->RescaleType;
    // A slope of 0 or one that is not a number would make every value one: the slope is 1 then.
    if (p.Slope == 0 || !std::isfinite(p.Slope))
        p.Slope = 1;
    if (!std::isfinite(p.Intercept))
        p.Intercept = 0;
    const bool isSigned = image.IsSigned();
    p.ModalityLut = MakeLut(fModalityLut, isSigned);

    // A place that has window elements wins even if none of its windows proves usable; the list is
    // then empty.
    const TRescaleAndWindow* window = fPerFrame.HasWindow ? &fPerFrame : fShared.HasWindow ? &fShared : &fTop;
    p.Windows = WindowsOf(*window);
    // The VOI LUT takes modality values: its first value mapped is signed when they can be
    // negative, which the descriptor's VR tells where the stream names it.
    const bool negativeModality = p.ModalityLut ? false : (isSigned || p.Intercept < 0);
    // Relies on the intercept settled above. Unsigned samples with intercept -1024 can give
    // negative values, so a first word of 0xFC00 is read as -1024, but as 64512 when the VR is US.
    // A Modality LUT's output counts as non-negative, though MakeLut still reads the word as
    // signed for VR SS.
    p.VOILut = MakeLut(fVOILut, fVOILut.DescriptorVR == "US" ? false : negativeModality);
    p.VOILutExplanation = fVOILut.Explanation;

    const bool grey = image.SamplesPerPixel == 1;
    const TPhotometric photometric = PhotometricOf(image.PhotometricInterpretation);
    // INVERSE counts only for single-sample images. The two conditions are joined by OR, so
    // MONOCHROME1 together with INVERSE inverts once and does not cancel out.
    p.Invert = photometric == TPhotometric::Monochrome1 || (grey && fPresentationShape == "INVERSE");
    return p;
}

} // namespace calyxa
