/*
 * Paints two nested bevels: the outer one on the widget's edge, the inner one in the rectangle the
 * first leaves free. The setters store a changed value and schedule a repaint.
 */
#include "Panel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace {

// Draws a one-pixel bevel on the edge of Box and returns what lies inside it.
QRect DrawBevel(QPainter& Painter, const QRect& Box, const QPalette& Palette, TPanel::TPanelBevel Bevel)
{
    if (Bevel == TPanel::bvNone)
        return Box;
    qDrawShadePanel(&Painter, Box, Palette, Bevel == TPanel::bvLowered, 1);
    return Box.adjusted(1, 1, -1, -1);
}

} // namespace

TPanel::TPanel(QWidget* Parent) : QFrame(Parent), TControl(*this, Parent) {}

void TPanel::SetBevelOuter(TPanelBevel Value)
{
    if (Value == FBevelOuter)
        return;
    FBevelOuter = Value;
    update();
}

void TPanel::SetBevelInner(TPanelBevel Value)
{
    if (Value == FBevelInner)
        return;
    FBevelInner = Value;
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // For a 100 by 40 panel with an outer bevel, inner is 98 by 38 from (1, 1); with bvNone it
    // stays the full rectangle.
    const QRect inner = DrawBevel(painter, rect(), palette(), FBevelOuter);
    DrawBevel(painter, inner, palette(), FBevelInner);
}
