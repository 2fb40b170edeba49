#include "SpeedButton.h"
#include "TestApplication.h"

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

} // namespace
