// What the view writes around a picture: the four corners' texts from the data elements of the file
// shown, the orientation letters at its edges from Image Orientation (Patient), the unit of its
// modality values and the length of a scale bar.
#pragma once

#include "TFrameGeometry.h"
#include "TIOParamsVals.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace calyxa {

struct TCornerTexts {
    QStringList TopLeft;     // patient name, ID, birth date, sex
    QStringList TopRight;    // study date and description, series number and description
    QStringList BottomRight; // image k / n, slice location and thickness (the frame is in the bottom left)
};

// The corners of the file a read left in params; image is the file's place in the list shown
// (counted from 1) of count, 0 when unknown.
TCornerTexts CornerTextsOf(const TIOParamsVals& params, int image, int count);

// The letters of a direction in the patient (x to the patient's left, y to the back, z to the
// head): L or R, P or A, H or F for each component of at least 0.1 in size, the largest first
// ("L", "LP" for an oblique direction); empty for a direction of no size.
QString DirectionLetters(double x, double y, double z);

// The letters at the four edges of a picture: where its rows run to (right) and from (left), and
// where its columns run to (bottom) and from (top).
struct TEdgeLetters {
    QString Left, Right, Top, Bottom;
};
std::optional<TEdgeLetters> EdgeLettersOf(const TFrameGeometry& geometry);

// The unit of the modality values: Rescale Type, else HU for CT, else none.
QString ModalityUnit(const TIOParamsVals& params);

// A round length (1, 2 or 5 times a power of ten) in mm for a scale bar no longer than maxLength
// mm; 0 when maxLength is not above 0.
double ScaleBarMillimetres(double maxLength);

} // namespace calyxa
