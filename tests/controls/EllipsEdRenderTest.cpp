// The ellipsis button and the edit's text area as they are drawn, pixel by pixel, at the size
// the sound options dialog gives them: a 233-pixel box, 20 high, with a 17 x 16 button.

#include "EllipsEd.h"

#include "TestApplication.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

QFont DialogFont()
{
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    return font;
}

// The dots: 2 x 2 squares centred on x = 5, 9 and 13, y = 8.
bool OnDot(int X, int Y)
{
    if (Y != 7 && Y != 8)
        return false;
    return (X >= 4 && X <= 5) || (X >= 8 && X <= 9) || (X >= 12 && X <= 13);
}

// The raised button: face outside and white inside along the top and left, the shadow colour
// outside and the dark colour inside along the bottom and right, the face within.
QImage RaisedButton(const QPalette& Colours, int W, int H)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Colours.color(QPalette::Button));
    for (int x = 0; x < W; ++x) {
        image.setPixel(x, H - 1, Colours.color(QPalette::Shadow).rgb());
        if (x >= 1 && x <= W - 2)
            image.setPixel(x, H - 2, Colours.color(QPalette::Dark).rgb());
    }
    for (int y = 0; y < H; ++y) {
        image.setPixel(W - 1, y, Colours.color(QPalette::Shadow).rgb());
        if (y >= 1 && y <= H - 2)
            image.setPixel(W - 2, y, Colours.color(QPalette::Dark).rgb());
    }
    for (int y = 0; y <= H - 2; ++y)
        image.setPixel(0, y, Colours.color(QPalette::Button).rgb());
    for (int x = 0; x <= W - 2; ++x)
        image.setPixel(x, 0, Colours.color(QPalette::Button).rgb());
    for (int y = 1; y <= H - 3; ++y)
        image.setPixel(1, y, qRgb(255, 255, 255));
    for (int x = 1; x <= W - 3; ++x)
        image.setPixel(x, 1, qRgb(255, 255, 255));
    return image;
}

// The pressed button: a flat face in a one-pixel frame of the dark (button shadow) colour.
QImage PressedButton(const QPalette& Colours, int W, int H)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Colours.color(QPalette::Button));
    for (int x = 0; x < W; ++x) {
        image.setPixel(x, 0, Colours.color(QPalette::Dark).rgb());
        image.setPixel(x, H - 1, Colours.color(QPalette::Dark).rgb());
    }
    for (int y = 0; y < H; ++y) {
        image.setPixel(0, y, Colours.color(QPalette::Dark).rgb());
        image.setPixel(W - 1, y, Colours.color(QPalette::Dark).rgb());
    }
    return image;
}

QImage WithDots(QImage Image)
{
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (OnDot(x, y))
                Image.setPixel(x, y, qRgb(0, 0, 0));
    return Image;
}

// Every pixel that differs, as "x,y got #rrggbb want #rrggbb", at most a few of them.
std::string Differences(const QImage& Got, const QImage& Want)
{
    std::string out;
    int shown = 0;
    for (int y = 0; y < Want.height(); ++y)
        for (int x = 0; x < Want.width(); ++x) {
            const QRgb got = Got.pixel(x, y) & 0xFFFFFF;
            const QRgb want = Want.pixel(x, y) & 0xFFFFFF;
            if (got == want || ++shown > 8)
                continue;
            out += std::to_string(x) + "," + std::to_string(y) + " got " +
                   QColor(got).name().toStdString() + " want " + QColor(want).name().toStdString() + "; ";
        }
    return out;
}

class EllipsesRenderTest : public TGuiTest {
protected:
    EllipsesRenderTest()
    {
        FWindow.resize(300, 60);
        FEdit = new TEllipsesEdit(&FWindow);
        FEdit->setFont(DialogFont());
        FEdit->SetEditStyle(esAlwaysEllipses);
        FEdit->setGeometry(10, 10, 233, 20);
        ShowActive(FWindow);
    }

    TEllipsesButton& Button() { return FEdit->Button(); }
    QImage GrabButton() { return Button().grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget FWindow;
    TEllipsesEdit* FEdit;
};

TEST_F(EllipsesRenderTest, DialogButtonIs17By16AndDrawnRaisedWithThreeDots)
{
    ASSERT_EQ(FEdit->height(), 20);
    ASSERT_EQ(Button().size(), QSize(17, 16));
    const QPalette& colours = Button().palette();
    ASSERT_NE(colours.color(QPalette::Button), QColor(Qt::white));
    ASSERT_NE(colours.color(QPalette::Dark), colours.color(QPalette::Shadow));
    const QImage want = WithDots(RaisedButton(colours, 17, 16));
    EXPECT_EQ(Differences(GrabButton(), want), "");
}

TEST_F(EllipsesRenderTest, PressedButtonIsFlatWithTheSameDotsAndClicksOnceOnReleaseOverIt)
{
    int clicks = 0;
    FEdit->OnButtonClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, FEdit);
        EXPECT_FALSE(Button().Pressed()) << "the handler runs with the button raised again";
        ++clicks;
    };
    const QPoint middle(8, 8);
    QTest::mousePress(&Button(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(Button().Pressed());
    EXPECT_EQ(clicks, 0) << "nothing happens before the release";
    EXPECT_EQ(Differences(GrabButton(), WithDots(PressedButton(Button().palette(), 17, 16))), "");
    QTest::mouseRelease(&Button(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(Button().Pressed());
    EXPECT_EQ(Differences(GrabButton(), WithDots(RaisedButton(Button().palette(), 17, 16))), "");

    QTest::mousePress(&Button(), Qt::LeftButton, {}, middle);
    QTest::mouseRelease(&Button(), Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(clicks, 1) << "a release away from the button clicks nothing";
    EXPECT_FALSE(Button().Pressed());
}

TEST_F(EllipsesRenderTest, DisabledEditStillDrawsBlackDots)
{
    FEdit->SetEnabled(false);
    const QImage image = GrabButton();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 17; ++x)
            if (OnDot(x, y)) {
                EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
            }
}

TEST_F(EllipsesRenderTest, TextEndsAtTheTextRectangleAndNeverRunsUnderTheButton)
{
    // In the edit's own coordinates: the text rectangle ends at 2 + 208, the button begins at 214.
    constexpr int TextEnd = 210;
    constexpr int ButtonLeft = 214;
    ASSERT_EQ(Button().x(), ButtonLeft);
    FEdit->SetText(QString(60, QChar('W')));
    for (const int caret : {0, 60}) {
        FEdit->setCursorPosition(caret);
        const QImage image = FEdit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb base = FEdit->Color().rgb() & 0xFFFFFF;
        bool inkNearEnd = false;
        for (int y = 2; y < 18; ++y) {
            for (int x = TextEnd; x < ButtonLeft; ++x)
                EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, base) << "caret " << caret << " at " << x << "," << y;
            for (int x = TextEnd - 8; x < TextEnd; ++x)
                inkNearEnd = inkNearEnd || qGray(image.pixel(x, y)) < 128;
        }
        EXPECT_TRUE(inkNearEnd) << "caret " << caret << ": the text uses its area to the end";
    }
}

} // namespace
