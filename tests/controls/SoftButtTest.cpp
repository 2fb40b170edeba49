// The flat glyph button's frames, pixel by pixel, on the dialog's 17 x 17 size, and which
// look each combination of flat, pointer and draw state gets.

#include "SoftButt.h"

#include "TestApplication.h"

#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The frame tables, the focus dots and the glyph coordinates below are written out for this size,
// with 16 as the last column and row. Changing it means working all of them out again.
constexpr int Side = 17;

// A button that counts its paints.
class TCountingSoftButt : public TSoftButt {
public:
    using TSoftButt::TSoftButt;
    int Paints = 0;

protected:
    void Paint(QPainter& Canvas) override
    {
        // Grab() renders the widget and so raises this count too. A test that compares counts
        // reads the picture through OnScreen() instead.
        ++Paints;
        TSoftButt::Paint(Canvas);
    }
};

// A rectangle of one grey, both ends included: the raised top row from X0 = 0 to X1 = 14 is 15
// pixels, and a single pixel has X0 == X1 and Y0 == Y1.
struct TPixelRun {
    const char* Name;
    int X0, Y0, X1, Y1;
    int Grey; // 255 for white
};

// The raised and sunken frames of a 17 x 17 button (right column and bottom row 16).
const std::vector<TPixelRun> RaisedFrame = {
    {"top row", 0, 0, 14, 0, 231},          {"top, second from right", 15, 0, 15, 0, 191},
    {"top right corner", 16, 0, 16, 0, 153}, {"left column", 0, 1, 0, 13, 231},
    {"left, near bottom", 0, 14, 0, 15, 191}, {"bottom left corner", 0, 16, 0, 16, 153},
    {"inner top left", 1, 1, 1, 1, 255},     {"right column", 16, 1, 16, 16, 102},
    {"bottom row", 1, 16, 16, 16, 102},      {"inner right column", 15, 1, 15, 14, 153},
    {"inner bottom right", 15, 15, 15, 15, 102}, {"inner bottom row", 1, 15, 14, 15, 153},
    {"inner corner", 14, 14, 14, 14, 153},
};
// The extra diagonal pixel sits at the opposite end from the raised frame's: this one covers (2,
// 2) and leaves (14, 14) to the base drawing, while the raised frame does the reverse.
const std::vector<TPixelRun> SunkenFrame = {
    {"top row", 0, 0, 15, 0, 102},           {"top right corner", 16, 0, 16, 0, 153},
    {"left column", 0, 1, 0, 15, 102},       {"bottom left corner", 0, 16, 0, 16, 153},
    {"inner top left", 1, 1, 1, 1, 102},     {"inner top row", 2, 1, 15, 1, 153},
    {"inner left column", 1, 2, 1, 15, 153}, {"third diagonal pixel", 2, 2, 2, 2, 153},
    {"right, top two", 16, 1, 16, 2, 191},   {"right column", 16, 3, 16, 16, 231},
    {"bottom, second from left", 1, 16, 1, 16, 191}, {"bottom row", 2, 16, 16, 16, 231},
    {"inner bottom right", 15, 15, 15, 15, 255},
};

using TPixelSet = std::set<std::pair<int, int>>;

// Runs may overlap: the right column and the bottom row both hold (16, 16). The set keeps such a
// pixel once.
TPixelSet PixelsOf(const std::vector<TPixelRun>& Frame)
{
    TPixelSet pixels;
    for (const TPixelRun& run : Frame)
        for (int y = run.Y0; y <= run.Y1; ++y)
            for (int x = run.X0; x <= run.X1; ++x)
                pixels.insert({x, y});
    return pixels;
}

// Looks at the listed pixels alone; what lies inside the frame is for the caller to check. qRgb()
// sets alpha to 255, which is also what a Format_RGB32 image reads back, so whole pixel values can
// be compared.
void ExpectFrame(const QImage& Image, const std::vector<TPixelRun>& Frame, const char* Which)
{
    for (const TPixelRun& run : Frame)
        for (int y = run.Y0; y <= run.Y1; ++y)
            for (int x = run.X0; x <= run.X1; ++x)
                EXPECT_EQ(Image.pixel(x, y), qRgb(run.Grey, run.Grey, run.Grey))
                    << Which << " frame, " << run.Name << " at (" << x << ", " << y << ")";
}

// The outline of columns and rows 2 to 13, every other pixel.
TPixelSet FocusDots()
{
    TPixelSet dots;
    for (int y = 2; y <= 13; ++y)
        for (int x = 2; x <= 13; ++x) {
            const bool outline = x == 2 || x == 13 || y == 2 || y == 13;
            // The parity test puts dots on (2, 2) with sum 4 and (13, 13) with sum 26, but none on
            // (3, 2) or on the corners (2, 13) and (13, 2), whose sums are odd. The outline stays
            // clear of the pixels in RaisedFrame, so the frame and the ring can be checked apart.
            if (outline && (x + y) % 2 == 0)
                dots.insert({x, y});
        }
    return dots;
}

QImage Grab(QWidget& Widget)
{
    // grab() paints the widget afresh, even while it is hidden, so a changed field shows here
    // without any repaint request. The fixed format lets two grabs be compared pixel for pixel and
    // as whole images.
    return Widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bulb strip as the dialog's buttons carry it.
QImage BulbStrip()
{
    // A file that cannot be loaded gives a null image rather than an error; the size assertion in
    // the strip's own test would catch that.
    return QImage(QStringLiteral(CADENTIX_RESOURCES_DIR "/glyphs/Bulb.bmp"));
}

// Holds the parent window the buttons are drawn on. Buttons are its children and die with it, so
// tests take plain references and need not delete them.
class SoftButtTest : public TGuiTest {
protected:
    SoftButtTest()
    {
        // Colours the frames never use, so that a frame pixel cannot pass by chance.
        QPalette colours = Parent.palette();
        colours.setColor(QPalette::Window, QColor(170, 180, 190));
        colours.setColor(QPalette::Button, QColor(180, 190, 200));
        colours.setColor(QPalette::Light, QColor(240, 200, 200));
        colours.setColor(QPalette::Midlight, QColor(220, 200, 200));
        colours.setColor(QPalette::Dark, QColor(60, 60, 90));
        colours.setColor(QPalette::Mid, QColor(90, 90, 110));
        colours.setColor(QPalette::Shadow, QColor(20, 20, 40));
        // Set before any button exists; the buttons then take these colours from their parent, and
        // the tests read the expected background back from Parent.palette().
        Parent.setPalette(colours);
        Parent.resize(100, 60);
        // Only the notices a test sends move the hover flag: the pointer stays away.
        QCursor::setPos(1000, 1000);
    }

    // Each button gets the same place, (40, 20), in the parent. Call this before ShowParent(): a
    // child added to a window already on screen stays hidden until it is shown itself.
    TCountingSoftButt& NewButton(bool Flat = true)
    {
        auto* button = new TCountingSoftButt(&Parent);
        button->setGeometry(40, 20, Side, Side);
        button->SetFlat(Flat);
        return *button;
    }

    // Hands the notice straight to the button, without moving the cursor. sendEvent() returns
    // after the event has been handled, so the hover flag and any immediate repaint can be checked
    // on the next line.
    static void Enter(QWidget& Button)
    {
        QEnterEvent event(QPointF(8, 8), QPointF(8, 8), QPointF(8, 8));
        QApplication::sendEvent(&Button, &event);
    }

    static void Leave(QWidget& Button)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&Button, &event);
    }

    // What the screen shows of Button now, without painting it anew.
    QImage OnScreen(QWidget& Button)
    {
        // grabWindow() takes its offset relative to the window, so the button's own origin has to
        // be mapped first: (0, 0) becomes (40, 20).
        const QPoint at = Button.mapTo(&Parent, QPoint(0, 0));
        return Parent.screen()->grabWindow(Parent.winId(), at.x(), at.y(), Side, Side).toImage().convertToFormat(
            QImage::Format_RGB32);
    }

    // Needed before OnScreen() or a paint count: a window not yet exposed has no picture to read,
    // and its first paints would arrive in the middle of the test.
    void ShowParent()
    {
        Parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
    }

    QWidget Parent;
};

TEST_F(SoftButtTest, ANewButtonIs35By25NotHoveredWithTheFocusRingOn)
{
    TSoftButt button;
    EXPECT_EQ(button.size(), QSize(35, 25));
    EXPECT_FALSE(button.MouseInControl());
    EXPECT_TRUE(button.ShowFocusRing);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST_F(SoftButtTest, HoveredFlatButtonHasTheRaisedFrameAndTheDottedFocusRectangle)
{
    TSoftButt& button = NewButton();
    // The reference picture: flat and away from the pointer, the button shows its base drawing
    // with no frame over it.
    const QImage away = Grab(button);
    Enter(button);
    const QImage withRing = Grab(button);
    button.ShowFocusRing = false;
    const QImage frameOnly = Grab(button);

    ExpectFrame(withRing, RaisedFrame, "raised");
    ExpectFrame(frameOnly, RaisedFrame, "raised");
    const TPixelSet frame = PixelsOf(RaisedFrame);
    const TPixelSet dots = FocusDots();
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // Frame pixels were already compared by ExpectFrame(); the rest must equal the base
            // drawing, apart from the dots.
            if (frame.count({x, y}))
                continue;
            EXPECT_EQ(frameOnly.pixel(x, y), away.pixel(x, y)) << "base drawing at (" << x << ", " << y << ")";
            // The focus dots invert what lies beneath them; nothing else changes.
            const QRgb expected = dots.count({x, y}) ? away.pixel(x, y) ^ 0x00FFFFFFu : away.pixel(x, y);
            // A dot over the window colour (170, 180, 190) is expected as (85, 75, 65). The mask
            // leaves the top byte alone, so alpha stays 255 on both sides.
            EXPECT_EQ(withRing.pixel(x, y), expected) << "focus rectangle at (" << x << ", " << y << ")";
        }
}

TEST_F(SoftButtTest, PressedHoveredButtonHasTheSunkenFrameNoFocusRectangleAndTheGlyphMoved)
{
    TSoftButt& button = NewButton();
    button.SetNumGlyphs(2);
    button.SetGlyph(BulbStrip());
    ShowParent();
    const QImage up = Grab(button);
    Enter(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(button.State(), bsDown);
    ASSERT_TRUE(button.MouseInControl());
    // Taken between press and release, while the state is bsDown. The assertions before it stop
    // the test if the button is not both down and hovered, since the frame would then prove
    // nothing.
    const QImage pressed = Grab(button);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(8, 8));

    ExpectFrame(pressed, SunkenFrame, "sunken");
    // The bulb's outline, (5, 1) to (9, 1) of the image, sits at (6, 2) up and (7, 3) down.
    for (int x = 6; x <= 10; ++x) {
        EXPECT_EQ(up.pixel(x, 2), qRgb(0, 0, 0)) << "up, column " << x;
        EXPECT_EQ(pressed.pixel(x + 1, 3), qRgb(0, 0, 0)) << "pressed, column " << x + 1;
    }
    // Where the focus rectangle's dots would be, the pressed button shows its glyph or the
    // parent's background: no inverted pixel.
    for (const auto& [x, y] : FocusDots()) {
        // With this palette the inverted colours are (85, 75, 65) for Window and (75, 65, 55) for
        // Button.
        const QRgb pixel = pressed.pixel(x, y);
        EXPECT_NE(pixel, Parent.palette().color(QPalette::Window).rgb() ^ 0x00FFFFFFu) << x << ", " << y;
        EXPECT_NE(pixel, Parent.palette().color(QPalette::Button).rgb() ^ 0x00FFFFFFu) << x << ", " << y;
    }
}

TEST_F(SoftButtTest, BulbStripIsTwoImagesOnTransparentOlive)
{
    const QImage strip = BulbStrip();
    ASSERT_EQ(strip.size(), QSize(32, 16));
    EXPECT_EQ(strip.pixel(0, 15), qRgb(128, 128, 0));
    EXPECT_LE(strip.colorCount(), 16);
    TSoftButt& button = NewButton();
    button.SetNumGlyphs(2);
    button.SetGlyph(strip);
    const QImage up = Grab(button);
    // The glyph is drawn one pixel right and down, so the strip's olive pixel (0, 15) would land
    // on (1, 16). A button without a glyph supplies the colour that must show through there.
    EXPECT_EQ(up.pixel(1, 16), Grab(NewButton()).pixel(1, 16)) << "olive corner drawn transparent";
    EXPECT_EQ(up.pixel(8, 6), qRgb(255, 255, 255)) << "white glass";
    EXPECT_EQ(up.pixel(8, 16), qRgb(0, 0, 0)) << "contact tip";
    button.SetEnabled(false);
    const QImage disabled = Grab(button);
    // The same outline pixel is black on an enabled button, as the pressed-button test checks for
    // columns 6 to 10 of row 2.
    EXPECT_EQ(disabled.pixel(7, 2), qRgb(128, 128, 128)) << "outline greyed";
    EXPECT_EQ(disabled.pixel(8, 6), qRgb(255, 255, 255));
}

// There is no value for a sunken frame with a focus rectangle, as no case expects one; LookOf()
// reports such a picture as lkRaisedFocus, which then fails against lkSunken.
enum TLook { lkNone, lkRaised, lkRaisedFocus, lkSunken };

// Lets a failed comparison print words instead of enum numbers. The last case leaves the switch
// for the final return, so the function returns a name on every path.
std::string LookName(TLook Look)
{
    switch (Look) {
    case lkNone:
        return "base drawing only";
    case lkRaised:
        return "raised frame";
    case lkRaisedFocus:
        return "raised frame and focus rectangle";
    case lkSunken:
        break;
    }
    return "sunken frame";
}

// The look on the button, told from its frame corners and from whether turning the focus
// ring off changes the picture.
TLook LookOf(TSoftButt& Button)
{
    // Both grabs paint anew, so the ring setting takes effect without a repaint request. The
    // setting ends as true whatever it was before.
    const QImage withRing = Grab(Button);
    Button.ShowFocusRing = false;
    const QImage withoutRing = Grab(Button);
    Button.ShowFocusRing = true;
    const bool focus = withRing != withoutRing;
    const QRgb innerTopLeft = withRing.pixel(1, 1);
    const QRgb bottomRight = withRing.pixel(Side - 1, Side - 1);
    // Two pixels tell the frames apart: (1, 1) is white raised and 102 sunken, (16, 16) is 102
    // raised and 231 sunken. Requiring both keeps a half-drawn frame from counting as either.
    if (innerTopLeft == qRgb(255, 255, 255) && bottomRight == qRgb(102, 102, 102))
        return focus ? lkRaisedFocus : lkRaised;
    if (innerTopLeft == qRgb(102, 102, 102) && bottomRight == qRgb(231, 231, 231))
        return focus ? lkRaisedFocus : lkSunken;
    return focus ? lkRaisedFocus : lkNone;
}

TEST_F(SoftButtTest, LookFollowsFlatPointerAndDrawState)
{
    struct TCase {
        bool Flat;
        bool Hover;
        TButtonState State;
        TLook Look;
    };
    // All 16 combinations of the two flags and four states. A flat button away from the pointer
    // shows no frame; otherwise bsDown is sunken and the other states are raised, with the focus
    // rectangle added on hover.
    const std::vector<TCase> cases = {
        {true, false, bsUp, lkNone},           {true, false, bsDisabled, lkNone},
        {true, false, bsDown, lkNone},         {true, false, bsExclusive, lkNone},
        {true, true, bsDown, lkSunken},        {true, true, bsUp, lkRaisedFocus},
        {true, true, bsDisabled, lkRaisedFocus}, {true, true, bsExclusive, lkRaisedFocus},
        {false, false, bsDown, lkSunken},      {false, false, bsUp, lkRaised},
        {false, false, bsDisabled, lkRaised},  {false, false, bsExclusive, lkRaised},
        {false, true, bsDown, lkSunken},       {false, true, bsUp, lkRaisedFocus},
        {false, true, bsDisabled, lkRaisedFocus}, {false, true, bsExclusive, lkRaisedFocus},
    };
    for (const TCase& c : cases) {
        TSoftButt& button = NewButton(c.Flat);
        switch (c.State) {
        case bsDisabled:
            button.SetEnabled(false);
            break;
        case bsDown:
            button.setDown(true); // held with the pointer over it
            break;
        case bsExclusive:
            // SetDown() is a different call from setDown() above: with the button in group 1 it
            // leads to bsExclusive, where setDown() leads to bsDown. The state assertion below
            // confirms both.
            button.SetGroupIndex(1);
            button.SetDown(true);
            break;
        case bsUp:
            break;
        }
        if (c.Hover)
            Enter(button);
        const std::string name = std::string(c.Flat ? "flat" : "not flat") + (c.Hover ? ", hovered" : ", away") +
                                 ", state " + std::to_string(int(c.State));
        // Stops the whole table if the set-up missed its state, because the look would then be
        // judged against the wrong row.
        ASSERT_EQ(button.State(), c.State) << name;
        EXPECT_EQ(LookName(LookOf(button)), LookName(c.Look)) << name;
        // Takes the button out of the parent before the next case, so no earlier button remains in
        // group 1 or at the same place.
        delete &button;
    }
}

TEST_F(SoftButtTest, DisabledFlatButtonIsStillFramedOnHover)
{
    TSoftButt& button = NewButton();
    button.SetEnabled(false);
    ShowParent();
    Enter(button);
    EXPECT_TRUE(button.MouseInControl());
    // Read from the screen with no event processing in between, so the frame must have been
    // painted by the notice itself.
    ExpectFrame(OnScreen(button), RaisedFrame, "raised");
    Leave(button);
    EXPECT_FALSE(button.MouseInControl());
    // White at (1, 1) belongs to the raised frame, so any other colour there shows that the frame
    // is gone.
    EXPECT_NE(OnScreen(button).pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(SoftButtTest, EveryEnterAndLeaveNoticeRepaintsAtOnce)
{
    TCountingSoftButt& button = NewButton();
    ShowParent();
    const int before = button.Paints;
    Enter(button);
    // Events are not processed between the notices. A merely scheduled update would leave the
    // count unchanged, and two in a row would merge into one; the count must grow by one per
    // notice, repeated ones included.
    EXPECT_EQ(button.Paints, before + 1);
    Enter(button);
    EXPECT_EQ(button.Paints, before + 2);
    EXPECT_TRUE(button.MouseInControl());
    Leave(button);
    Leave(button);
    EXPECT_EQ(button.Paints, before + 4);
    EXPECT_FALSE(button.MouseInControl());
}

TEST_F(SoftButtTest, FocusRingChangeShowsOnlyAtTheNextPaint)
{
    TCountingSoftButt& button = NewButton();
    ShowParent();
    Enter(button);
    const QImage ringed = OnScreen(button);
    const int paints = button.Paints;
    button.ShowFocusRing = false;
    // Gives a scheduled update its chance to run; the unchanged count then shows that setting the
    // field asks for none.
    QCoreApplication::processEvents();
    EXPECT_EQ(button.Paints, paints);
    EXPECT_EQ(OnScreen(button), ringed);
    // The button is already hovered, so this second notice serves purely to force a paint with the
    // new setting.
    Enter(button);
    const QImage plain = OnScreen(button);
    EXPECT_NE(plain, ringed);
    ExpectFrame(plain, RaisedFrame, "raised");
    // (2, 2) is the first dot of the focus rectangle and would be inverted if the ring were still
    // drawn.
    EXPECT_EQ(plain.pixel(2, 2), Parent.palette().color(QPalette::Window).rgb());
}

TEST_F(SoftButtTest, ClickFiresOnReleaseOverTheButtonOnly)
{
    TSoftButt& button = NewButton();
    ShowParent();
    int clicks = 0;
    button.OnClick = [&](TObject*) { ++clicks; };
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    // (40, 40) lies outside the 17 x 17 button, so the release that follows must not count as a
    // click.
    QTest::mouseMove(&button, QPoint(40, 40));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks, 1);
}

} // namespace
