#include "TThumbCellPainter.h"

#include "FitInBox.h"
#include "TBGRColor.h"

#include <cmath>
#include <QFile>
#include <QFontMetrics>

#include <algorithm>
#include <exception>

namespace calyxa {

QColor TThumbCellPainter::ToQColor(TColor c) { return TBGRColor::To<QColor>(c); }

QString TThumbCellPainter::CaptionOf(const std::filesystem::path& name)
{
    return QFile::decodeName(QByteArray::fromStdString(name.filename().native()));
}

QString TThumbCellPainter::CaptionText(const QFont& font, const std::filesystem::path& name, int width)
{
    return QFontMetrics(font).elidedText(CaptionOf(name), Qt::ElideRight, width);
}

void TThumbCellPainter::FrameRect(QPainter& canvas, const QRect& r, TColor colour)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const QColor c = ToQColor(colour);
    canvas.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    canvas.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    canvas.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    canvas.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void TThumbCellPainter::GradientFillV(QPainter& canvas, const QRect& rect, TColor top, TColor bottom)
{
    const int h = rect.height();
    if (h <= 0 || rect.width() <= 0)
        return;
    const auto channel = [](TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF) * 256; };
    for (int y = 0; y < h; ++y) {
        QColor c;
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int a = channel(top, 8 * k);
            const int b = channel(bottom, 8 * k);
            const int v = h == 1 ? a : a + static_cast<int>((int64_t{b - a} * y) / (h - 1));
            rgb[k] = v >> 8;
        }
        c.setRgb(rgb[0], rgb[1], rgb[2]);
        canvas.fillRect(QRect(rect.left(), rect.top() + y, rect.width(), 1), c);
    }
}

void TThumbCellPainter::PaintCellBackground(QPainter& canvas, const QRect& cell, TsvItemState state, bool focused,
                                            const TThumbColors& colors)
{
    canvas.setBrush(Qt::NoBrush); // nothing below is filled by the brush; text stays transparent
    if (state != TsvItemState::svSelected && state != TsvItemState::svHot)
        return; // the grid's black shows through
    TColor outline;
    TColor top;
    TColor bottom;
    if (focused && state == TsvItemState::svSelected) {
        outline = colors.cSelected;
        top = colors.cGSelectedEnd;
        bottom = colors.cGSelectedStart;
    } else if (state == TsvItemState::svHot) {
        outline = colors.cHot;
        top = colors.cGHotEnd;
        bottom = colors.cGHotStart;
    } else {
        outline = colors.cDisabled;
        top = colors.cGDisabledEnd;
        bottom = colors.cGDisabledStart;
    }
    GradientFillV(canvas, cell, top, bottom);
    FrameRect(canvas, cell, outline);

    // An inner shade on the left, bottom and right sides, and softened corners.
    const QColor shade = ToQColor(focused ? colors.cShadeSelect : colors.cShadeDisabled);
    const int L = cell.left();
    const int T = cell.top();
    const int R = cell.left() + cell.width();
    const int B = cell.top() + cell.height();
    if (B - 2 > T + 2)
        canvas.fillRect(QRect(L + 1, T + 2, 1, (B - 2) - (T + 2)), shade); // left, down to B - 3
    if (R - 2 > L + 1)
        canvas.fillRect(QRect(L + 1, B - 2, (R - 2) - (L + 1), 1), shade); // bottom, to R - 3
    if (B - 2 > T + 1)
        canvas.fillRect(QRect(R - 2, T + 2, 1, (B - 2) - (T + 1)), shade); // right, from B - 2 up to T + 2
    for (const QPoint& p : {QPoint(L, T), QPoint(L, B - 1), QPoint(R - 1, T), QPoint(R - 1, B - 1)})
        canvas.fillRect(QRect(p, QSize(1, 1)), shade);
}

void TThumbCellPainter::PaintFrameBadge(QPainter& canvas, const QRect& thumb, int frames)
{
    // The frame count of a multi-frame file in the thumbnail's top-right corner: light text on a
    // dark box, inside the picture.
    const QString text = QStringLiteral("%1 fr").arg(frames);
    QFont f = canvas.font();
    f.setPixelSize(std::clamp(thumb.height() / 8, 9, 12));
    f.setBold(true);
    const QFontMetrics fm(f);
    QRect box = fm.boundingRect(text).adjusted(-3, -1, 3, 1);
    box.moveTopRight(thumb.topRight() + QPoint(-2, 2));
    canvas.save();
    canvas.setFont(f);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor(0, 0, 0, 170));
    canvas.drawRoundedRect(box, 3, 3);
    canvas.setPen(QColor(255, 251, 200));
    canvas.drawText(box, Qt::AlignCenter, text);
    canvas.restore();
}

void TThumbCellPainter::PaintCell(QPainter& canvas, const QRect& cell, const TThumbData& r, int64_t idx,
                                  TsvItemState state, bool focused, int s, const TThumbColors& colors,
                                  TDisplayCache& cache, const QColor& textColor)
{
    // Published first: only a finished record's picture and final size are read.
    const bool got = r.GotThumb.load(std::memory_order_acquire);
    const TFitSize box = FitInBox(r.ThumbWidth.load(std::memory_order_relaxed),
                                  r.ThumbHeight.load(std::memory_order_relaxed), s, s);
    const int w = box.Width;
    const int h = box.Height;
    PaintCellBackground(canvas, cell, state, focused, colors);

    const bool selected = state == TsvItemState::svSelected;
    const int L = cell.left();
    const int T = cell.top();
    const int R = cell.left() + cell.width();
    const int B = cell.top() + cell.height();
    const int x = L + (R - L - w) / 2;
    const int y = T + (B - T - h) / 2 - 10;

    if (got && r.Image) {
        // The bitmap is made at the device's pixels (a screen scaled 2x gets twice the pixels each
        // way), so that it is drawn sharp, not blown up; the cache counts those pixels.
        const qreal dpr = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
        const int deviceSize = dpr > 1.0 ? static_cast<int>(std::lround(s * dpr)) : s;
        const QImage* bitmap = nullptr;
        try {
            bitmap = cache.GetDisplayBitmap(static_cast<int>(idx), r, deviceSize);
        } catch (const std::exception&) {
            bitmap = nullptr; // no memory for the bitmap: the cell shows its frame, the next paint tries again
        }
        if (bitmap && !bitmap->isNull()) {
            if (deviceSize == s)
                canvas.drawImage(QPoint(x, y), *bitmap);
            else
                canvas.drawImage(QRectF(x, y, w, h), *bitmap);
        }
    }
    FrameRect(canvas, QRect(QPoint(x - 2, y - 2), QPoint(x + w + 1, y + h + 1)),
              colors.CellBrdColor[focused ? 1 : 0][selected ? 1 : 0]);
    FrameRect(canvas, QRect(QPoint(x - 1, y - 1), QPoint(x + w, y + h)), clWhite);
    if (got && r.FrameCount > 1)
        PaintFrameBadge(canvas, QRect(x, y, w, h), r.FrameCount);

    // The file name on one line, centred in the caption strip, cut with an ellipsis when too long;
    // "&" is an ordinary character.
    const QRect strip(L, B - kCaptionHeight, R - L, kCaptionHeight);
    const QString text = CaptionText(canvas.font(), r.Name, strip.width());
    canvas.setPen(state == TsvItemState::svNormal ? ToQColor(clCream) : textColor);
    canvas.drawText(strip, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace calyxa
