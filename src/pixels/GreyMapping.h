// The display values of one grey frame: each stored value through the pipeline (modality, then VOI),
// then the frame's lowest result stretched to 0 and its highest to full white (PS3.3 C.11 leaves the
// last stage to the display; this reader shows every frame over the whole output range). All
// results equal: the VOI's output where there is a VOI, else 0. Inversion is the caller's last step.
#pragma once

#include "TGreyPipeline.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace calyxa {

// Rows of samples in memory: Rows rows of PerRow samples, row r at Base + r * Stride.
template <class T>
struct TSampleRows {
    T* Base = nullptr;
    size_t PerRow = 0;
    size_t Stride = 0;
    size_t Rows = 0;
    T* Row(size_t r) const { return Base + r * Stride; }
};

// In place: 16-bit samples (two's complement when isSigned) to 0 .. 65535; 8-bit ones to 0 .. 255.
// The work and the tables made are in proportion to the frame and to its range of stored values.
void MapGrey16(const TGreyPipeline& pipeline, bool isSigned, TSampleRows<uint16_t> rows);
void MapGrey8(const TGreyPipeline& pipeline, bool isSigned, TSampleRows<uint8_t> rows);

// Values of any width (already sign-extended) to 16-bit display values, out[i] from values[i].
void MapGreyWide(const TGreyPipeline& pipeline, std::span<const int64_t> values, std::span<uint16_t> out);

// The stretch of results lowest .. highest to 0 .. full, as the mappings above apply it: the
// display value of result f.
class TStretch {
public:
    TStretch(double lowest, double highest, double full, bool hasVOI);
    uint32_t operator()(double f) const;

private:
    double fLowest;
    double fRange;
    double fFull;
    bool fIdentity; // the results already span 0 .. full
    bool fFlat;     // all results equal
    bool fKeep;     // all equal and a VOI placed them: they stay
};

} // namespace calyxa
