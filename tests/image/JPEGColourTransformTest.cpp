/*
 * Runs DecideJPEGColourTransform over a table of stream facts and labels, one row for each step of
 * the precedence. An Adobe mark comes before JFIF, JFIF before the component ids, and the label
 * counts only where these leave the choice open. With no hint at all the answer is YCbCr.
 */
#include "JPEGColourTransform.h"

#include <gtest/gtest.h>

using namespace calyxa;

// The colour transform of a three-component JPEG: the stream's marks first, then the label.
TEST(JPEGColourTransform, StreamMarksThenTheLabelDecide)
{
    using enum TJPEGColourTransform;
    using L = TJPEGColourLabel;
    // Rows without an Adobe mark also hold adobeTransform 0, which must not be read as transform
    // 0: the JFIF row still expects YCbCr.
    const struct {
        const char* what;
        bool adobe;
        int adobeTransform;
        bool jfif;
        int ids[3];
        bool subsampled;
        // Both enums have a YCbCr; the bare names in the table are transforms, labels are written
        // with L.
        L label;
        TJPEGColourTransform expected;
    } cases[] = {
        {"Adobe transform 0 wins over a JFIF marker and the label", true, 0, true, {1, 2, 3}, true, L::YCbCr, None},
        {"Adobe transform 1 wins over the label", true, 1, false, {0, 1, 2}, false, L::RGB, YCbCr},
        {"JFIF over the label", false, 0, true, {1, 2, 3}, false, L::RGB, YCbCr},
        {"ids 1, 2, 3 with subsampled chroma over the label", false, 0, false, {1, 2, 3}, true, L::RGB, YCbCr},
        {"ids 1, 2, 3 unsubsampled: the label RGB", false, 0, false, {1, 2, 3}, false, L::RGB, None},
        {"ids 0, 1, 2 labelled RGB", false, 0, false, {0, 1, 2}, false, L::RGB, None},
        {"ids 0, 1, 2 labelled YBR", false, 0, false, {0, 1, 2}, false, L::YCbCr, YCbCr},
        {"ids R, G, B", false, 0, false, {'R', 'G', 'B'}, false, L::YCbCr, None},
        {"no marks, no label", false, 0, false, {0, 1, 2}, false, L::Unknown, YCbCr},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so no fact carries over from the row before.
        TJPEGColourFacts f;
        f.SawAdobe = c.adobe;
        f.AdobeTransform = c.adobeTransform;
        f.SawJFIF = c.jfif;
        for (int i = 0; i < 3; ++i)
            f.ComponentIds[i] = c.ids[i];
        f.ChromaSubsampled = c.subsampled;
        EXPECT_EQ(DecideJPEGColourTransform(f, c.label), c.expected) << c.what;
    }
}
