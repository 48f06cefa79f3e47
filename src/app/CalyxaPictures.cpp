/*
 * Loads the pictures built into the program: Path turns a short name into a resource path, and the
 * other methods build a new pixmap or icon from such paths on each call, with no cache.
 */
#include "CalyxaPictures.h"

namespace calyxa {

QString CalyxaPictures::Path(const char* name) { return QStringLiteral(":/calyxa/") + QLatin1String(name); }

QPixmap CalyxaPictures::Splash() { return QPixmap(Path("splash.jpg")); }

QPixmap CalyxaPictures::About() { return QPixmap(Path("about.png")); }

QPixmap CalyxaPictures::Logo() { return QPixmap(Path("logo.png")); }

QPixmap CalyxaPictures::Badge() { return QPixmap(Path("badge.png")); }

QIcon CalyxaPictures::ButtonGlyph(Glyph glyph)
{
    // The starting value keeps name valid for a value outside the enumerators. Glyph::Next, for
    // example, ends up as ":/calyxa/glyphs/next.png".
    const char* name = "open";
    switch (glyph) {
    case Glyph::Open: name = "open"; break;
    case Glyph::Next: name = "next"; break;
    case Glyph::Previous: name = "previous"; break;
    case Glyph::Play: name = "play"; break;
    case Glyph::Exit: name = "exit"; break;
    }
    // The "@2x" file beside each glyph is picked up by QIcon for dense screens.
    return QIcon(Path("glyphs/") + QLatin1String(name) + QStringLiteral(".png"));
}

QIcon CalyxaPictures::AppIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(Path("icons/calyxa-") + QString::number(size) + QStringLiteral(".png"), QSize(size, size));
    return icon;
}

} // namespace calyxa
