/*
 * Cuts a glyph strip into separate pixmaps and masks out the background, whose colour is read once
 * from the whole strip so that both images use the same one.
 */
#include "GlyphStrip.h"

#include <QBitmap>

#include <algorithm>

namespace {

QPixmap TransparentPixmap(const QImage& Image, QRgb Transparent)
{
    QPixmap pixmap = QPixmap::fromImage(Image);
    pixmap.setMask(QBitmap::fromImage(Image.createMaskFromColor(Transparent, Qt::MaskInColor)));
    return pixmap;
}

} // namespace

TGlyphImages SplitGlyphStrip(const QImage& Strip, int Count)
{
    if (Strip.isNull())
        return {};
    Count = std::clamp(Count, 1, MaxGlyphs);
    const QRgb transparent = Strip.pixel(0, Strip.height() - 1);
    // Leftover columns are dropped: a strip 33 pixels wide with Count 2 gives images 16 wide.
    const int width = std::max(1, Strip.width() / Count);
    const QSize size(width, Strip.height());
    TGlyphImages images;
    images.Normal = TransparentPixmap(Strip.copy(QRect(QPoint(0, 0), size)), transparent);
    if (Count >= 2)
        images.Disabled = TransparentPixmap(Strip.copy(QRect(QPoint(width, 0), size)), transparent);
    return images;
}
