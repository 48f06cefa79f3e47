/*
 * Settles the colour transform by testing one kind of evidence after another and returning at the
 * first that decides.
 */
#include "JPEGColourTransform.h"

namespace calyxa {

TJPEGColourTransform DecideJPEGColourTransform(const TJPEGColourFacts& facts, TJPEGColourLabel label)
{
    using enum TJPEGColourTransform;
    if (facts.SawAdobe)
        return facts.AdobeTransform == 0 ? None : YCbCr;
    if (facts.SawJFIF)
        return YCbCr;
    const int* id = facts.ComponentIds;
    // Ids 1, 2, 3 without subsampling settle nothing here, so an RGB label still gives None for
    // them.
    if (id[0] == 1 && id[1] == 2 && id[2] == 3 && facts.ChromaSubsampled)
        return YCbCr;
    if (id[0] == 'R' && id[1] == 'G' && id[2] == 'B')
        return None;
    switch (label) {
    case TJPEGColourLabel::RGB: return None;
    case TJPEGColourLabel::YCbCr:
    case TJPEGColourLabel::Unknown: break;
    }
    return YCbCr;
}

} // namespace calyxa
