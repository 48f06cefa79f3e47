/*
 * Gathers the texts that give a frame its pixel spacing, slice thickness and orientation, and
 * turns them into numbers only at the end. Take is called once per parsed element and files the
 * text under the place it came from: the top level, the shared group, or the group of the frame
 * shown. It also keeps position and orientation lists indexed by frame. Build and BuildPlanes read
 * these texts without changing them, so they give full results only after the last Take.
 */
#include "TGeometryElements.h"

#include <cstring>
#include <vector>

namespace calyxa {

namespace {

constexpr uint32_t kSharedGroups = 0x52009229;
constexpr uint32_t kPerFrameGroups = 0x52009230;
constexpr uint32_t kPixelMeasures = 0x00289110;
constexpr uint32_t kPlaneOrientation = 0x00209116;
constexpr uint32_t kPlanePosition = 0x00209113;
constexpr uint32_t kPosition = 0x00200032;
constexpr uint32_t kPixelSpacing = 0x00280030;
constexpr uint32_t kSliceThickness = 0x00180050;
constexpr uint32_t kOrientation = 0x00200037;
constexpr uint32_t kImagerPixelSpacing = 0x00181164;
constexpr uint32_t kMagnification = 0x00181114;

// Stops at the first zero byte, so a value padded with one loses it, and never reads past length
// when there is none. Null or a length of zero or less gives an empty text, which First treats as
// not given.
std::string Text(const uint8_t* value, int32_t length)
{
    if (!value || length <= 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(value);
    return std::string(p, strnlen(p, static_cast<size_t>(length)));
}

// The first non-empty of the texts, in the order given.
const std::string& First(const std::string& a, const std::string& b, const std::string& c)
{
    // Returns a reference to one of the arguments, so callers must pass strings that outlive the
    // use of the result. When all three are empty the result is c, itself empty.
    return !a.empty() ? a : !b.empty() ? b : c;
}

} // namespace

void TGeometryElements::Take(const TElementNesting& nesting, uint16_t group, uint16_t element, const uint8_t* value,
                             int32_t length, int frame)
{
    const uint32_t tag = (static_cast<uint32_t>(group) << 16) | element;
    // The levels alternate between a sequence and an item of it, outermost first. An element of a
    // functional group therefore has four: group sequence, its item, macro sequence, its item.
    const std::vector<TNestingLevel>& at = nesting.Levels();
    if (at.empty()) {
        switch (tag) {
        case kPixelSpacing: fTop.PixelSpacing = Text(value, length); break;
        case kSliceThickness: fTop.SliceThickness = Text(value, length); break;
        case kOrientation: fTop.Orientation = Text(value, length); break;
        case kImagerPixelSpacing: fImagerPixelSpacing = Text(value, length); break;
        case kMagnification: fMagnification = Text(value, length); break;
        default: break;
        }
        return;
    }
    // A functional group macro's first item inside the shared item or the shown frame's item.
    if (at.size() != 4 || !at[1].Item || !at[3].Item || at[3].Index != 0)
        return;
    // Every frame's plane.
    if (at[0].Tag == kPerFrameGroups && at[1].Index >= 0 && static_cast<size_t>(at[1].Index) < kMaxPlanes) {
        // The position and orientation of every frame are kept, whichever frame is shown. The
        // frame's item index is the slot in the list, and kMaxPlanes bounds how far an index can
        // grow it: 65535 is the last one kept.
        const auto item = static_cast<size_t>(at[1].Index);
        std::vector<std::string>* list = at[2].Tag == kPlanePosition && tag == kPosition ? &fFramePositions
            : at[2].Tag == kPlaneOrientation && tag == kOrientation                      ? &fFrameOrientations
                                                                                         : nullptr;
        // Grows the list just far enough. Frames skipped on the way hold empty texts, so the slots
        // stay in step with the item indexes.
        if (list) {
            if (list->size() <= item)
                list->resize(item + 1);
            (*list)[item] = Text(value, length);
        }
    }
    // The orientation of the frame shown goes to fPerFrame here as well as to the list above,
    // because Build reads only the places and BuildPlanes only the lists.
    TPlace* to = nullptr;
    if (at[0].Tag == kSharedGroups && at[1].Index == 0)
        to = &fShared;
    else if (at[0].Tag == kPerFrameGroups && at[1].Index == frame)
        to = &fPerFrame;
    if (!to)
        return;
    if (at[2].Tag == kPixelMeasures && tag == kPixelSpacing)
        to->PixelSpacing = Text(value, length);
    else if (at[2].Tag == kPixelMeasures && tag == kSliceThickness)
        to->SliceThickness = Text(value, length);
    else if (at[2].Tag == kPlaneOrientation && tag == kOrientation)
        to->Orientation = Text(value, length);
}

TFrameGeometry TGeometryElements::Build() const
{
    TFrameGeometry g;
    // The first place that has a spacing decides; one that cannot be right leaves the spacing at
    // the detector (when the file gives it, labelled so) or none.
    const std::string& spacing = First(fPerFrame.PixelSpacing, fShared.PixelSpacing, fTop.PixelSpacing);
    // The choice is made on the text being present, before parsing. A per-frame spacing that does
    // not parse is not replaced by the shared or top-level one; only the imager spacing is tried
    // after it.
    if (const auto s = TFrameGeometry::ParseSpacing(spacing)) {
        g.RowSpacing = (*s)[0];
        g.ColumnSpacing = (*s)[1];
        g.Source = TSpacingSource::PixelSpacing;
    } else {
        if (const auto imager = TFrameGeometry::ParseSpacing(fImagerPixelSpacing)) {
            g.RowSpacing = (*imager)[0];
            g.ColumnSpacing = (*imager)[1];
            g.Source = TSpacingSource::ImagerAtDetector;
            // The imager spacing is measured at the detector, where the object appears enlarged,
            // so dividing by the magnification brings it back to the object: 0.2 with a factor of
            // 1.25 gives 0.16. Without a positive factor the detector's value stands under its own
            // label.
            if (const auto m = TFrameGeometry::ParsePositive(fMagnification)) {
                g.RowSpacing /= *m;
                g.ColumnSpacing /= *m;
                g.Source = TSpacingSource::ImagerCorrected;
            }
        }
    }
    g.SliceThickness = TFrameGeometry::ParsePositive(
        First(fPerFrame.SliceThickness, fShared.SliceThickness, fTop.SliceThickness));
    g.Orientation = TFrameGeometry::ParseOrientation(
        First(fPerFrame.Orientation, fShared.Orientation, fTop.Orientation));
    return g;
}

std::vector<TFramePlane> TGeometryElements::BuildPlanes() const
{
    // One plane per slot of the position list, so its length is the highest frame index that had a
    // position element, plus one.
    std::vector<TFramePlane> planes(fFramePositions.size());
    bool any = false;
    for (size_t k = 0; k < planes.size(); ++k) {
        planes[k].Position = TFrameGeometry::ParsePosition(fFramePositions[k]);
        any = any || planes[k].Position.has_value();
        // The orientation list can be shorter than the position list. A static empty string lets
        // own stay a reference for those frames, and First then moves on to the shared
        // orientation.
        static const std::string none;
        const std::string& own = k < fFrameOrientations.size() ? fFrameOrientations[k] : none;
        planes[k].Orientation = TFrameGeometry::ParseOrientation(First(own, fShared.Orientation, fTop.Orientation));
    }
    if (!any)
        planes.clear();
    return planes;
}

} // namespace calyxa
