/*
 * Checks when radio buttons and radio groups report a change, which button Tab reaches and where a
 * group puts its items. Buttons are tested both through code and through mouse clicks, since both
 * have to lead to the same state. Handlers write to a local log, list or counter, and comparing
 * that record shows missing and surplus events alike. TRadioGroup makes its own buttons from the
 * item list, and the tests reach them by index.
 */
#include "RadioButton.h"
#include "RadioGroup.h"
#include "TestApplication.h"

#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RadioTest : public TGuiTest {
};

TEST_F(RadioTest, ButtonFiresOnlyWhenItBecomesChecked)
{
    QWidget parent;
    TRadioButton first(&parent);
    TRadioButton second(&parent);
    first.setGeometry(0, 0, 60, 15);
    second.setGeometry(0, 20, 60, 15);
    std::string log;
    first.OnClick = [&](TObject*) { log += "1"; };
    second.OnClick = [&](TObject*) { log += "2"; };

    first.SetChecked(true);
    first.SetChecked(true);
    second.SetChecked(true); // unchecks the first, which fires nothing
    EXPECT_FALSE(first.Checked());
    QTest::mouseClick(&first, Qt::LeftButton, {}, QPoint(6, 7));
    QTest::mouseClick(&first, Qt::LeftButton, {}, QPoint(6, 7)); // already checked
    second.SetChecked(false);
    // The 1s are the first SetChecked and the first mouse click, the 2 is the second button.
    // Repeats and unchecking add nothing.
    EXPECT_EQ(log, "121");
}

// The buttons of one parent are one tab stop, on the checked one (the first while none is),
// whether code or the user checked it; a button of another parent is a group of its own.
TEST_F(RadioTest, ButtonsOfOneParentAreOneTabStopAtTheCheckedOne)
{
    QWidget parent;
    TRadioButton first(&parent);
    TRadioButton second(&parent);
    TRadioButton third(&parent);
    QWidget other(&parent);
    TRadioButton alone(&other);
    third.setGeometry(0, 0, 60, 15);
    const auto TabStops = [&] {
        std::string stops;
        // StrongFocus is the policy that lets Tab stop at a button, so each letter stands for one
        // button in list order.
        for (const TRadioButton* button : {&first, &second, &third, &alone})
            stops += button->focusPolicy() == Qt::StrongFocus ? "T" : "-";
        return stops;
    };
    // The last T stays in all three results, because that button has a parent of its own.
    EXPECT_EQ(TabStops(), "T--T");
    second.SetChecked(true);
    EXPECT_EQ(TabStops(), "-T-T");
    QTest::mouseClick(&third, Qt::LeftButton, {}, QPoint(6, 7));
    EXPECT_EQ(TabStops(), "--TT");
}

TEST_F(RadioTest, GroupItemIndexClampsAndFiresOnAChangeToAnItem)
{
    struct TStep {
        int Assign;
        int Expected;
        bool Fires;
    };
    // Each step starts from the index the one before left, so the order matters. With five items 9
    // becomes 4, and a second 9 fires nothing as the clamped index is unchanged. Going from 4 to
    // -1 is a change but selects no item, so it does not fire either.
    const std::vector<TStep> steps = {
        {3, 3, true},  {3, 3, false},  {9, 4, true},  {9, 4, false}, {-5, -1, false},
        {-1, -1, false}, {0, 0, true}, {-1, -1, false}, {-1, -1, false}, {2, 2, true},
    };
    TRadioGroup group;
    group.SetItems({"なし", "２", "３", "４", "８"});
    int clicks = 0;
    group.OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &group);
        ++clicks;
    };
    for (const TStep& step : steps) {
        const int before = clicks;
        group.SetItemIndex(step.Assign);
        EXPECT_EQ(group.ItemIndex(), step.Expected) << "assigning " << step.Assign;
        EXPECT_EQ(clicks - before, step.Fires ? 1 : 0) << "assigning " << step.Assign;
        // With an expected index of -1 no i matches, so every button must be unchecked.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(group.Button(i)->isChecked(), i == step.Expected) << "item " << i;
    }
}

TEST_F(RadioTest, GroupUserChoiceSetsItemIndexAndFires)
{
    TRadioGroup group;
    group.resize(153, 81);
    group.SetItems({"なし", "２", "３", "４", "８"});
    group.SetItemIndex(3);
    std::vector<int> seen;
    // Set after the starting index 3, so that assignment is not recorded. The handler reads
    // ItemIndex, which must already hold the new choice when it fires.
    group.OnClick = [&](TObject*) { seen.push_back(group.ItemIndex()); };
    QTest::mouseClick(group.Button(1), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::mouseClick(group.Button(1), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::mouseClick(group.Button(4), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(seen, (std::vector{1, 4}));
}

TEST_F(RadioTest, GroupLaysItsItemsOutInOneColumnBelowTheCaption)
{
    TRadioGroup group;
    group.resize(153, 81);
    group.SetItems({"なし", "２", "３", "４", "８"});
    const int textHeight = group.fontMetrics().height();
    const int room = 81 - textHeight - 5;
    for (int i = 0; i < 5; ++i) {
        const QRect box = group.Button(i)->geometry();
        EXPECT_EQ(box.left(), 8);
        EXPECT_EQ(box.width(), 143);
        EXPECT_EQ(box.height(), room / 5);
        // The rows share the room evenly and half of the remainder goes above the first. With a
        // text height of 18 the room is 58, a row 11 and the remainder 3, so the tops are 18 + 1 +
        // 1 = 20, then 31.
        EXPECT_EQ(box.top(), textHeight + 1 + (room % 5) / 2 + i * (room / 5));
    }
}

} // namespace
