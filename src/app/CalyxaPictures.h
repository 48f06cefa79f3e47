// The viewer's pictures, kept as files in resources/ (drawn by tools/make-pictures.cpp) and built
// into the program. Every window takes its pictures from here.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace calyxa {

class CalyxaPictures {
public:
    enum class Glyph { Open, Next, Previous, Play, Exit };

    static QPixmap Splash();               // the splash window's picture, 500 by 349 (JPEG)
    static QPixmap About();                // the About box's picture, 500 by 349 (PNG)
    static QPixmap Logo();                 // top of the control column, 83 by 76
    static QPixmap Badge();                // bottom of the control column, 120 by 30; it opens the About box
    static QIcon ButtonGlyph(Glyph glyph); // 16 by 16, with a 32 by 32 form for dense screens
    static QIcon AppIcon();                // the application's icon in several sizes

    // The resource path of a picture, for tests and for the rare caller that needs the file.
    static QString Path(const char* name);
};

} // namespace calyxa
