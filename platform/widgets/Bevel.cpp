/*
 * Paints a one-pixel outline in the palette's light and dark colours, chosen at each paint, so a
 * change of style needs only a repaint.
 */
#include "Bevel.h"

#include <QPainter>

namespace {

constexpr int DefaultSize = 50;

} // namespace

TBevel::TBevel(QWidget* Parent) : QWidget(Parent), TControl(*this, Parent)
{
    resize(DefaultSize, DefaultSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetStyle(TBevelStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    update();
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor topLeft = palette().color(FStyle == bsLowered ? QPalette::Dark : QPalette::Light);
    const QColor bottomRight = palette().color(FStyle == bsLowered ? QPalette::Light : QPalette::Dark);
    const int right = width() - 1;
    const int bottom = height() - 1;
    // The four strips don't overlap: at 50 by 50 the top covers x 0 to 48 and the right side takes
    // the corner at x 49.
    painter.fillRect(0, 0, right, 1, topLeft);
    painter.fillRect(0, 1, 1, bottom, topLeft);
    painter.fillRect(right, 0, 1, bottom, bottomRight);
    painter.fillRect(1, bottom, right, 1, bottomRight);
}
