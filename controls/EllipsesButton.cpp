#include "EllipsesButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {

constexpr int DefaultSize = 25;

} // namespace

TEllipsesButton::TEllipsesButton(QWidget* Parent) : TSpeedButton(Parent)
{
    resize(DefaultSize, DefaultSize);
    setCursor(Qt::ArrowCursor);
    // Its dots are only drawn: screen readers are told what it does, as Windows' "参照..." buttons say.
    setAccessibleName(QStringLiteral("参照"));
}

void TEllipsesButton::Click()
{
    FPressed = false;
    repaint();
    TSpeedButton::Click();
}

void TEllipsesButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor face = colours.color(QPalette::Button);
    const int w = width();
    const int h = height();
    qDrawWinButton(&painter, rect(), colours, isDown(), &colours.brush(QPalette::Button));
    if (!FPressed) {
        // The native lines stop one pixel short of their end points; these end on those pixels.
        painter.setPen(face);
        painter.drawPolyline(QPolygon({QPoint(0, h - 2), QPoint(0, 0), QPoint(w - 2, 0)}));
        painter.setPen(Qt::white);
        painter.drawPolyline(QPolygon({QPoint(1, h - 3), QPoint(1, 1), QPoint(w - 3, 1)}));
    } else {
        painter.fillRect(rect(), face);
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawRect(0, 0, w - 1, h - 1);
    }
    const int q = w / 4;
    const int r = std::max(q / 4, 1);
    const int cy = std::max(h / 2, 1);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // Bounded by (cx - r, cy - r) and (cx + r, cy + r), the last row and column left out, as
    // the native ellipse is; Qt's pen covers the rectangle's right and bottom edge too.
    for (const int cx : {q + 1, 2 * q + 1, 3 * q + 1})
        painter.drawEllipse(QRect(cx - r, cy - r, 2 * r - 1, 2 * r - 1));
}

void TEllipsesButton::mousePressEvent(QMouseEvent* Event)
{
    TSpeedButton::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    FPressed = true;
    repaint();
}

void TEllipsesButton::mouseReleaseEvent(QMouseEvent* Event)
{
    TSpeedButton::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    FPressed = false;
    repaint();
}
