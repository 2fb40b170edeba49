// The caption as it shows on screen: lines found as bands of ink rows in a grab of the box.

#include "MlChkbox.h"

#include "TestApplication.h"

#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QString EighthCaption = QStringLiteral("間に8分の\r拍を取る");

// The check mark ends left of this column, the caption begins right of it.
constexpr int TextLeft = 16;

struct TBand {
    int Top;
    int Bottom;
};

// Runs of rows that hold dark pixels right of the check mark, top to bottom.
std::vector<TBand> TextBands(const QImage& Image)
{
    std::vector<TBand> bands;
    bool inBand = false;
    for (int y = 0; y < Image.height(); ++y) {
        bool ink = false;
        for (int x = TextLeft; x < Image.width() && !ink; ++x)
            ink = qGray(Image.pixel(x, y)) < 128;
        if (ink && !inBand)
            bands.push_back({y, y});
        if (ink)
            bands.back().Bottom = y;
        inBand = ink;
    }
    return bands;
}

class MultiLineCheckBoxRenderTest : public TGuiTest {
protected:
    // A shown box in the program's 12-pixel Japanese gothic, grabbed as it is drawn.
    std::vector<TBand> Render(TMultiLineCheckBox& Box, const QString& Caption, QSize Size)
    {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(12);
        Box.setFont(font);
        EXPECT_EQ(QFontInfo(Box.font()).family(), QStringLiteral("IPAPGothic"));
        Box.setText(Caption);
        Box.resize(Size);
        Box.show();
        return TextBands(Box.grab().toImage());
    }
};

TEST_F(MultiLineCheckBoxRenderTest, MainWindowCaptionShowsOnTwoLinesCentred)
{
    TMultiLineCheckBox box;
    const std::vector<TBand> bands = Render(box, EighthCaption, QSize(81, 33));
    ASSERT_EQ(bands.size(), 2u) << "one line for each half of the caption";
    const int above = bands.front().Top;
    const int below = box.height() - 1 - bands.back().Bottom;
    EXPECT_GE(above, 0);
    EXPECT_GE(below, 0);
    EXPECT_LE(std::abs(above - below), 3) << "above " << above << ", below " << below;
}

TEST_F(MultiLineCheckBoxRenderTest, LinesBreakAtCarriageReturnsAndWrapOnlyWithWordWrap)
{
    struct TCase {
        const char* Name;
        QString Caption;
        int Width;
        bool Wordwrap;
        std::size_t MinLines;
        std::size_t MaxLines;
    };
    const QString longText = QStringLiteral("Click the eighths between beats");
    const std::vector<TCase> cases = {
        {"carriage return, word wrap", EighthCaption, 81, true, 2, 2},
        {"carriage return, room for one line", EighthCaption, 300, true, 2, 2},
        {"carriage return, no word wrap", EighthCaption, 300, false, 1, 1},
        {"long text, word wrap", longText, 81, true, 2, 5},
        {"long text, no word wrap", longText, 81, false, 1, 1},
        {"short text, word wrap", QStringLiteral("拍"), 81, true, 1, 1},
    };
    for (const TCase& c : cases) {
        TMultiLineCheckBox box;
        box.SetWordwrap(c.Wordwrap);
        const std::size_t lines = Render(box, c.Caption, QSize(c.Width, 80)).size();
        EXPECT_GE(lines, c.MinLines) << c.Name;
        EXPECT_LE(lines, c.MaxLines) << c.Name;
    }
}

TEST_F(MultiLineCheckBoxRenderTest, TextBlockSitsWhereVertAlignmentSays)
{
    struct TCase {
        TVertAlignment Alignment;
        int MinTop;
        int MaxTop;
    };
    // Two lines of 12-pixel text in a box 80 pixels high.
    const std::vector<TCase> cases = {{vaTop, 0, 6}, {vaCenter, 24, 32}, {vaBottom, 50, 60}};
    for (const TCase& c : cases) {
        TMultiLineCheckBox box;
        box.SetVertAlignment(c.Alignment);
        const std::vector<TBand> bands = Render(box, EighthCaption, QSize(97, 80));
        ASSERT_EQ(bands.size(), 2u) << "alignment " << int(c.Alignment);
        EXPECT_GE(bands.front().Top, c.MinTop) << "alignment " << int(c.Alignment);
        EXPECT_LE(bands.front().Top, c.MaxTop) << "alignment " << int(c.Alignment);
    }
}

TEST_F(MultiLineCheckBoxRenderTest, ARebuiltBoxDrawsWithItsNewStyle)
{
    TMultiLineCheckBox box;
    ASSERT_EQ(Render(box, EighthCaption, QSize(81, 33)).size(), 2u);
    box.SetWordwrap(false);
    EXPECT_EQ(TextBands(box.grab().toImage()).size(), 1u);
}

} // namespace
