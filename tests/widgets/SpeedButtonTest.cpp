/*
 * Checks the pictures, clicks and states of TSpeedButton. The glyph tests build small images in
 * memory and read single pixels back, from the button's icon or from a grab of the whole button.
 * The others send mouse clicks or enter and leave events straight to the button and look at its
 * state, its edges or the number of clicks. Colours of edges are taken from the button's palette,
 * so they hold under any theme.
 */
#include "SpeedButton.h"
#include "TestApplication.h"

#include <QEnterEvent>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SpeedButtonTest : public TGuiTest {
};

QImage OliveSquare()
{
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 0));
    // The black block covers x 6 to 12 and y 6 to 13, so (9, 9) is inside it and all corners keep
    // the olive.
    for (int y = 6; y <= 13; ++y)
        for (int x = 6; x <= 12; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    return picture;
}

TEST_F(SpeedButtonTest, BottomLeftColourIsTransparentAndDisabledLooksGreyed)
{
    TSpeedButton button;
    button.SetGlyph(OliveSquare());
    EXPECT_EQ(button.iconSize(), QSize(20, 20));
    const QImage normal = button.icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(normal.pixel(0, 19)), 0);
    // The opposite corner shows that each pixel of the colour is cleared and not just the one at
    // the bottom left.
    EXPECT_EQ(qAlpha(normal.pixel(19, 0)), 0);
    EXPECT_EQ(normal.pixel(9, 9), qRgba(0, 0, 0, 255));
    const QImage greyed =
        button.icon().pixmap(QSize(20, 20), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(greyed.pixel(9, 9), normal.pixel(9, 9));
    EXPECT_EQ(qAlpha(greyed.pixel(0, 19)), 0);
}

TEST_F(SpeedButtonTest, ClicksWhileEnabledAndNeverTakesTheFocus)
{
    TSpeedButton button;
    button.resize(25, 20);
    int clicks = 0;
    button.OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &button);
        ++clicks;
    };
    QTest::mouseClick(&button, Qt::LeftButton);
    button.SetEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

// Two 10 x 10 images side by side on olive: a black dot in the first, a grey one in the second.
QImage TwoImageStrip()
{
    QImage strip(20, 10, QImage::Format_RGB32);
    strip.fill(QColor(128, 128, 0));
    strip.setPixel(5, 5, qRgb(0, 0, 0));
    strip.setPixel(15, 5, qRgb(128, 128, 128));
    return strip;
}

QImage Grab(QWidget& Widget)
{
    // In one fixed format a pixel compares directly with a qRgb value, and two grabs compare with
    // each other.
    return Widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(SpeedButtonTest, StripImagesAreTheNormalAndTheDisabledGlyph)
{
    TSpeedButton button;
    button.resize(20, 20);
    button.SetFlat(true);
    button.SetGlyph(TwoImageStrip());
    button.SetNumGlyphs(2);
    EXPECT_EQ(button.iconSize(), QSize(10, 10));
    // A 10-pixel glyph in 20 pixels starts at (5, 5).
    EXPECT_EQ(Grab(button).pixel(10, 10), qRgb(0, 0, 0));
    // The grey dot is at x 15 of the strip, so at 15 - 10 = 5 in the second image, and lands on
    // the same pixel (10, 10) as the black one did.
    button.SetEnabled(false);
    EXPECT_EQ(button.State(), bsDisabled);
    EXPECT_EQ(Grab(button).pixel(10, 10), qRgb(128, 128, 128));
}

TEST_F(SpeedButtonTest, AGroupHasAtMostOneButtonDown)
{
    QWidget parent;
    TSpeedButton first(&parent);
    TSpeedButton second(&parent);
    TSpeedButton alone(&parent);
    // The third button is given no group index, which the last check on Down relies on.
    for (TSpeedButton* button : {&first, &second})
        button->SetGroupIndex(1);
    int clicks = 0;
    first.OnClick = [&](TObject*) { ++clicks; };
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_TRUE(first.Down());
    EXPECT_EQ(first.State(), bsExclusive);
    QTest::mouseClick(&second, Qt::LeftButton);
    EXPECT_TRUE(second.Down());
    EXPECT_FALSE(first.Down());
    QTest::mouseClick(&second, Qt::LeftButton);
    EXPECT_TRUE(second.Down()) << "without AllowAllUp the Down button stays down";
    second.AllowAllUp = true;
    QTest::mouseClick(&second, Qt::LeftButton);
    EXPECT_FALSE(second.Down());
    alone.SetDown(true);
    EXPECT_FALSE(alone.Down()) << "a button outside any group is never Down";
    // Only the first button has a handler and it was clicked once. Being released by the click on
    // the second must not count as a click.
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpeedButtonTest, FlatButtonShowsARaisedEdgeWhileThePointerIsOverIt)
{
    TSpeedButton button;
    button.resize(20, 20);
    button.SetFlat(true);
    // The look without the pointer, kept for the last check: after the leave event the button must
    // match it pixel for pixel.
    const QImage away = Grab(button);
    // The event is sent directly, so the real pointer need not move. sendEvent returns after it is
    // handled, and the next grab already shows the effect.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    const QImage over = Grab(button);
    EXPECT_EQ(over.pixel(0, 0), button.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(over.pixel(19, 19), button.palette().color(QPalette::Dark).rgb());
    // Light at the top left and dark at the bottom right look raised; held down, the two swap.
    button.setDown(true);
    const QImage held = Grab(button);
    EXPECT_EQ(held.pixel(0, 0), button.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(held.pixel(19, 19), button.palette().color(QPalette::Light).rgb());
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(Grab(button), away);
}

} // namespace
