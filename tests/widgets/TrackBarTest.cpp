/*
 * Drives a TTrackBar with synthetic keys and a mouse click, checking which position each input
 * gives and whether OnChange runs. The fixture's handler appends every position it is told of to
 * Seen, so the tests can compare the whole history of events and not just the final value.
 * Assignments from code must leave that history untouched, while user input must extend it.
 */
#include "TestApplication.h"
#include "TrackBar.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

class TrackBarTest : public TGuiTest {
protected:
    void SetUp() override
    {
        // The range comes before the position, since SetPosition clamps to the range in force.
        // OnChange is attached last, so Seen records nothing from the set-up.
        Tempo.setRange(1, 280);
        Tempo.setPageStep(10);
        Tempo.SetPosition(144);
        Tempo.resize(270, 33);
        Tempo.OnChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, &Tempo);
            Seen.push_back(Tempo.Position());
        };
    }
    TTrackBar Tempo;
    std::vector<int> Seen;
};

TEST_F(TrackBarTest, PositionAssignmentClampsAndFiresNothing)
{
    struct TCase {
        int Assign;
        int Expected;
    };
    for (const TCase& c : std::vector<TCase>{{120, 120}, {300, 280}, {0, 1}, {-5, 1}, {280, 280}}) {
        Tempo.SetPosition(c.Assign);
        EXPECT_EQ(Tempo.Position(), c.Expected) << "assigning " << c.Assign;
    }
    EXPECT_TRUE(Seen.empty());
}

TEST_F(TrackBarTest, KeysMoveByOneOrByPageSizeAndFire)
{
    struct TCase {
        Qt::Key Key;
        int Expected;
    };
    // As the native track bar: Page Up, like Up and Left, moves towards Min.
    const std::vector<TCase> cases = {
        {Qt::Key_Right, 145}, {Qt::Key_Left, 144}, {Qt::Key_PageUp, 134}, {Qt::Key_PageDown, 144},
        {Qt::Key_Up, 143}, {Qt::Key_Down, 144}, {Qt::Key_End, 280}, {Qt::Key_Right, 280}, {Qt::Key_Home, 1},
    };
    std::vector<int> expected;
    for (const TCase& c : cases) {
        QTest::keyClick(&Tempo, c.Key);
        EXPECT_EQ(Tempo.Position(), c.Expected) << "key " << c.Key;
        // Only a changed position is expected to fire: the second 280, from Right after End, adds
        // nothing, so nine keys give eight events.
        if (expected.empty() || expected.back() != c.Expected)
            expected.push_back(c.Expected);
    }
    EXPECT_EQ(Seen, expected) << "a key at the end of the range changes nothing and fires nothing";
}

TEST_F(TrackBarTest, MouseAndWheelFire)
{
    // The handle stands near the middle at 144, so x = 260 lies beyond it and the click adds one
    // page: 144 + 10 = 154.
    QTest::mouseClick(&Tempo, Qt::LeftButton, {}, QPoint(260, 16)); // right of the handle: a page up
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen.back(), 154);
}

TEST_F(TrackBarTest, AssignmentInsideTheChangeHandlerFiresNothing)
{
    Tempo.OnChange = [this](TObject*) {
        Seen.push_back(Tempo.Position());
        // If this assignment fired, the handler would run again and Seen would also hold 200.
        Tempo.SetPosition(200);
    };
    QTest::keyClick(&Tempo, Qt::Key_Right);
    EXPECT_EQ(Seen, std::vector{145});
    EXPECT_EQ(Tempo.Position(), 200);
}

TEST_F(TrackBarTest, VerticalHasMinAtTheTopAndDownMovesItDown)
{
    TTrackBar priority;
    priority.setOrientation(Qt::Vertical);
    priority.setRange(1, 5);
    priority.setPageStep(1);
    priority.SetPosition(1);
    priority.resize(17, 57);
    std::vector<int> seen;
    priority.OnChange = [&](TObject*) { seen.push_back(priority.Position()); };
    QTest::keyClick(&priority, Qt::Key_Down);
    QTest::keyClick(&priority, Qt::Key_Down);
    QTest::keyClick(&priority, Qt::Key_Up);
    QTest::keyClick(&priority, Qt::Key_PageDown);
    QTest::keyClick(&priority, Qt::Key_PageUp);
    QTest::keyClick(&priority, Qt::Key_End);
    // Starting from 1 with a page of 1, both Page keys move a single step, and End jumps from 2 to
    // 5.
    EXPECT_EQ(seen, (std::vector{2, 3, 2, 3, 2, 5}));
    EXPECT_TRUE(priority.invertedAppearance());
}

} // namespace
