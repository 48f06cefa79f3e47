/*
 * Fills the painter's palette with fixed numbers, except two background fields that take the
 * caller's window colour. 16637593, for example, is 0xFDDE99: blue 253, green 222, red 153.
 */
#include "TThumbColors.h"

namespace calyxa {

void InitThumbColors(TThumbColors& c, TColor window)
{
    // Fields not assigned below, such as CellShade0, become 0 whatever c held before.
    c = TThumbColors{};
    // The cell painter draws the End colour on the gradient's top row and Start on its bottom row.
    c.cGSelectedStart = 16576452; // 196, 239, 252
    c.cGSelectedEnd = 16644335;   // 239, 248, 253
    c.cGHotStart = 16643558;      // 230, 245, 253
    c.cGHotEnd = 16645110;        // 246, 251, 253
    c.cGDisabledStart = 15395305; // 233, 233, 234
    c.cGDisabledEnd = 16579579;   // 251, 251, 252
    c.cGHeaderStart = 16382457;
    c.cGHeaderEnd = 16711422;
    c.cGHeaderHotStart = 16772541;
    c.cGHeaderHotEnd = 16775139;
    c.cGHeaderSelStart = 16575162;
    c.cGHeaderSelEnd = 16577760;
    c.cHot = 16637593;      // 153, 222, 253
    c.cSelected = 16633497; // 153, 206, 253
    c.cDisabled = 14277081; // 217, 217, 217
    c.cBackground = window;
    c.cLineHighLight = 16710646;
    c.cShadeSelect = 16315370;   // 234, 243, 248
    c.cShadeDisabled = 16184821; // 245, 245, 246
    c.CellBkgColor = window;
    c.CellBrdColor[0][0] = 14277081; // not focused: 217, 217, 217 either way
    c.CellBrdColor[0][1] = 14277081;
    c.CellBrdColor[1][0] = 11908533; // focused, not selected: 181, 181, 181
    c.CellBrdColor[1][1] = 16633497; // focused, selected: 153, 206, 253
}

} // namespace calyxa
