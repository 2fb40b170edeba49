/*
 * Paints a fixed-colour bevel over whatever the base speed button has drawn. The pointer notices
 * flip a hover flag and repaint, and Paint then chooses between no frame, a sunken one and a
 * raised one from that flag, flat mode and the button's state. Both frames are lists of
 * one-pixel-thick runs placed from the right-most column and bottom row, so they follow the
 * button's size.
 */
#include "SoftButt.h"

#include <QColor>
#include <QPainter>

#include <initializer_list>

namespace {

constexpr int DefaultWidth = 35;
constexpr int DefaultHeight = 25;

// Fixed colours, not the desktop's: the frame looks the same under every theme.
const QColor Grey231(231, 231, 231);
const QColor Grey191(191, 191, 191);
const QColor Grey153(153, 153, 153);
const QColor Grey102(102, 102, 102);
const QColor White(255, 255, 255);

// A line of pixels from (X0, Y0) to (X1, Y1), both ends included, horizontal or vertical.
struct TRun {
    int X0, Y0, X1, Y1;
    const QColor& Colour;
};

// Runs are filled in list order, so a later one wins where two overlap. A QRect made from two
// points includes both: at width 35, R is 34 and a run from 0 to R - 2 fills 33 columns.
void DrawRuns(QPainter& Canvas, std::initializer_list<TRun> Runs)
{
    for (const TRun& run : Runs)
        Canvas.fillRect(QRect(QPoint(run.X0, run.Y0), QPoint(run.X1, run.Y1)), run.Colour);
}

// R and B: the right-most column and the bottom row.
void DrawRaisedFrame(QPainter& Canvas, int R, int B)
{
    DrawRuns(Canvas, {
                         {0, 0, R - 2, 0, Grey231},
                         {R - 1, 0, R - 1, 0, Grey191},
                         {R, 0, R, 0, Grey153},
                         {0, 1, 0, B - 3, Grey231},
                         {0, B - 2, 0, B - 1, Grey191},
                         {0, B, 0, B, Grey153},
                         {1, 1, 1, 1, White},
                         {R, 1, R, B, Grey102},
                         {1, B, R, B, Grey102},
                         {R - 1, 1, R - 1, B - 2, Grey153},
                         {R - 1, B - 1, R - 1, B - 1, Grey102},
                         {1, B - 1, R - 2, B - 1, Grey153},
                         {R - 2, B - 2, R - 2, B - 2, Grey153},
                     });
}

// Dark greys lie along the top and left and light ones along the bottom and right, the reverse of
// the raised frame; the two corners where they meet take a middle grey.
void DrawSunkenFrame(QPainter& Canvas, int R, int B)
{
    DrawRuns(Canvas, {
                         {0, 0, R - 1, 0, Grey102},
                         {R, 0, R, 0, Grey153},
                         {0, 1, 0, B - 1, Grey102},
                         {0, B, 0, B, Grey153},
                         {1, 1, 1, 1, Grey102},
                         {2, 1, R - 1, 1, Grey153},
                         {1, 2, 1, B - 1, Grey153},
                         {2, 2, 2, 2, Grey153},
                         {R, 1, R, 2, Grey191},
                         {R, 3, R, B, Grey231},
                         {1, B, 1, B, Grey191},
                         {2, B, R, B, Grey231},
                         {R - 1, B - 1, R - 1, B - 1, White},
                     });
}

// The desktop's dotted focus rectangle: every other pixel of the outline inverted, so that
// drawing it twice takes it away. Box's right and bottom edges are exclusive.
void DrawFocusRect(QPainter& Canvas, const QRect& Box)
{
    const int right = Box.left() + Box.width() - 1;
    const int bottom = Box.top() + Box.height() - 1;
    // Without the matching restore, the raised frame that Paint draws next would be XORed too.
    Canvas.save();
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto dot = [&](int X, int Y) {
        if ((X + Y) % 2 == 0)
            Canvas.fillRect(X, Y, 1, 1, White);
    };
    for (int x = Box.left(); x <= right; ++x) {
        dot(x, Box.top());
        // In a box one pixel high both edges are the same row, and inverting it twice would erase
        // the dots.
        if (bottom != Box.top())
            dot(x, bottom);
    }
    // The corners belong to the loop above; visiting them again would undo their inversion.
    for (int y = Box.top() + 1; y < bottom; ++y) {
        dot(Box.left(), y);
        if (right != Box.left())
            dot(right, y);
    }
    Canvas.restore();
}

} // namespace

TSoftButt::TSoftButt(QWidget* Parent) : TSpeedButton(Parent)
{
    resize(DefaultWidth, DefaultHeight);
}

void TSoftButt::Paint(QPainter& Canvas)
{
    TSpeedButton::Paint(Canvas);
    if (Flat() && !FMouseIn)
        return;
    const int right = width() - 1;
    const int bottom = height() - 1;
    if (State() == bsDown) {
        DrawSunkenFrame(Canvas, right, bottom);
        return;
    }
    // At 35 by 25 the ring covers columns 2 to 31 and rows 2 to 21, inside the shadow lines at
    // column 33 and row 23.
    if (FMouseIn && ShowFocusRing)
        DrawFocusRect(Canvas, QRect(2, 2, width() - 5, height() - 5));
    DrawRaisedFrame(Canvas, right, bottom);
}

void TSoftButt::CMMouseEnter()
{
    // Set before the repaint, because Paint reads it.
    FMouseIn = true;
    repaint();
}

void TSoftButt::CMMouseLeave()
{
    FMouseIn = false;
    repaint();
}
