#include "Panel.h"
#include "TestApplication.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(PanelTest, OuterAndInnerBevelsAreDrawnOnePixelEach)
{
    TestApplication();
    TPanel panel;
    panel.resize(145, 76);
    panel.SetBevelOuter(TPanel::bvLowered);
    panel.SetBevelInner(TPanel::bvRaised);
    const QImage image = panel.grab().toImage();
    const QPalette palette = panel.palette();
    // Lowered: dark at the top left, light at the bottom right; raised the other way.
    EXPECT_EQ(image.pixel(10, 0), palette.dark().color().rgb());
    EXPECT_EQ(image.pixel(10, 75), palette.light().color().rgb());
    EXPECT_EQ(image.pixel(10, 1), palette.light().color().rgb());
    EXPECT_EQ(image.pixel(10, 74), palette.dark().color().rgb());
}

} // namespace
