/*
 * Checks when a check box reports a click: on a real change of state, whether it comes from code,
 * the mouse or the space key, and before the call that caused it returns. Most cases attach a
 * recorder to OnClick and compare the states it saw with the expected list. A derived box shows
 * that the click and enabled hooks can be extended.
 */
#include "CheckBox.h"
#include "TestApplication.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every OnClick with the state the box had when the handler ran.
struct TClickLog {
    explicit TClickLog(TCheckBox& Box)
    {
        // The handler keeps the addresses of this log and of the box, so the log must stay in
        // place for as long as the box can click.
        Box.OnClick = [this, &Box](TObject* Sender) {
            EXPECT_EQ(Sender, &Box);
            States.push_back(Box.State());
        };
    }
    std::vector<TCheckBoxState> States;
};

// A derived box as the multi-line box is one: it extends both hooks.
class THookedBox : public TCheckBox {
public:
    int Clicks = 0;
    std::vector<bool> EnabledSeen;

protected:
    void Click() override
    {
        // The base runs first, so an error leaving it would skip the count.
        TCheckBox::Click();
        ++Clicks;
    }
    void EnabledChanged() override { EnabledSeen.push_back(Enabled()); }
};

class CheckBoxTest : public TGuiTest {
};

TEST_F(CheckBoxTest, CodeAssignmentClicksOnRealChangesOnlyAndBeforeReturning)
{
    struct TStep {
        TCheckBoxState Assign;
        bool Clicks;
    };
    // The first step assigns the state a new box already has, so it also pins the default.
    // Repeated states expect no click.
    const std::vector<TStep> steps = {
        {cbUnchecked, false}, {cbChecked, true}, {cbChecked, false}, {cbGrayed, true},
        {cbGrayed, false},    {cbUnchecked, true}, {cbGrayed, true}, {cbChecked, true},
    };
    TCheckBox box;
    TClickLog log(box);
    for (const TStep& step : steps) {
        const std::size_t before = log.States.size();
        box.SetState(step.Assign);
        ASSERT_EQ(log.States.size(), before + (step.Clicks ? 1 : 0)) << "assigning " << step.Assign;
        if (step.Clicks) {
            EXPECT_EQ(log.States.back(), step.Assign) << "the handler sees the new state";
        }
        EXPECT_EQ(box.State(), step.Assign);
    }
}

TEST_F(CheckBoxTest, CheckedIsTrueOnlyWhenChecked)
{
    TCheckBox box;
    TClickLog log(box);
    box.SetChecked(true);
    EXPECT_TRUE(box.Checked());
    box.SetChecked(true);
    box.SetState(cbGrayed);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    box.SetChecked(false);
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(log.States, (std::vector{cbChecked, cbGrayed, cbUnchecked}));
}

TEST_F(CheckBoxTest, UserClicksCycleThroughTheStateSetter)
{
    struct TCase {
        bool AllowGrayed;
        std::vector<TCheckBoxState> Cycle;
    };
    // Each cycle starts from an unchecked box, and its last entry shows the wrap-around: with
    // grayed allowed, the fourth click gives cbGrayed again.
    const std::vector<TCase> cases = {
        {false, {cbChecked, cbUnchecked, cbChecked}},
        {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
    };
    for (const TCase& c : cases) {
        TCheckBox box;
        box.SetAllowGrayed(c.AllowGrayed);
        box.resize(80, 17);
        TClickLog log(box);
        for (std::size_t i = 0; i < c.Cycle.size(); ++i)
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 8));
        EXPECT_EQ(log.States, c.Cycle) << "AllowGrayed " << c.AllowGrayed;
    }
}

TEST_F(CheckBoxTest, SpaceKeyClicksLikeTheMouse)
{
    TCheckBox box;
    TClickLog log(box);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_EQ(log.States, std::vector{cbChecked});
}

TEST_F(CheckBoxTest, DisabledBoxIgnoresTheUserButNotCode)
{
    TCheckBox box;
    // The size makes sure the click point (6, 8) lies inside the box, so that only the disabled
    // state can stop the click.
    box.resize(80, 17);
    box.SetEnabled(false);
    TClickLog log(box);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(log.States.empty());
    box.SetChecked(true);
    EXPECT_EQ(log.States, std::vector{cbChecked});
}

TEST_F(CheckBoxTest, DerivedBoxExtendsClickAndTheEnabledHook)
{
    QWidget parent;
    THookedBox box;
    // The box is declared after its parent and so destroyed first, which detaches it. The other
    // way round, the parent would delete an object on the stack.
    box.setParent(&parent);
    box.SetChecked(true);
    box.SetChecked(true);
    EXPECT_EQ(box.Clicks, 1);

    box.SetEnabled(false);
    box.SetEnabled(false);
    box.SetEnabled(true);
    // A parent's change leaves the box's own flag alone and so runs no hook.
    parent.setEnabled(false);
    parent.setEnabled(true);
    // Of the three SetEnabled calls, the repeated False changes nothing, which leaves one False
    // and one True.
    EXPECT_EQ(box.EnabledSeen, (std::vector{false, true}));
}

} // namespace
