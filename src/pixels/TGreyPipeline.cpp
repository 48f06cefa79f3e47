/*
 * Chooses the VOI source by precedence; an entry of a 12-bit table is scaled by full / 4095.
 */
#include "TGreyPipeline.h"

namespace calyxa {

double TGreyPipeline::VOI(double modality, double full) const
{
    if (const TVOIWindow* w = Window())
        return WindowVOI(modality, *w, 0.0, full);
    if (VOILut)
        return (*VOILut)(modality)*full / VOILut->MaxOutput();
    return modality;
}

} // namespace calyxa
