// What one HTJ2K frame's decode needs besides its codestream: the size and layout its main header
// declares (checked before OpenJPH sees the data) and the resolution levels to leave out. It
// crosses from the program to the helper process as it stands, so it holds fixed-size fields only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace calyxa {

struct THTJ2KJob {
    int32_t Width = 0; // Rows x Columns as the main header declares them
    int32_t Height = 0;
    int32_t Components = 1;
    int32_t Precision = 8; // of every component
    int32_t Signed = 0;    // the codestream's samples are signed
    int32_t Reduction = 0; // resolution levels not decoded (a preview)

    int SampleBytes() const { return Precision <= 8 ? 1 : 2; }
    // The decode's result at most: its width and height (4 bytes each), then the samples.
    size_t ResultCapacity() const
    {
        return 8
            + static_cast<size_t>(Width) * static_cast<size_t>(Height) * static_cast<size_t>(Components)
            * static_cast<size_t>(SampleBytes());
    }
};

} // namespace calyxa
