#include "MlChkbox.h"

#include "Form.h"
#include "Panel.h"
#include "TestApplication.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A form that owns a box and a control for it to drive. Nothing has a native window until
// Create() shows the form.
class MultiLineCheckBoxTest : public TGuiTest {
protected:
    MultiLineCheckBoxTest()
    {
        Box->setGeometry(8, 8, 97, 33);
        Linked->setGeometry(8, 48, 97, 17);
    }

    void Create()
    {
        Form.show();
        ASSERT_TRUE(Box->HandleAllocated());
    }

    TForm Form{nullptr};
    TMultiLineCheckBox* Box = new TMultiLineCheckBox(&Form);
    TCheckBox* Linked = new TCheckBox(&Form);
};

TEST_F(MultiLineCheckBoxTest, NewBoxIsTwoLinesHighCentredWrappedAndBuiltOnceWhenShown)
{
    TMultiLineCheckBox box;
    EXPECT_EQ(box.size(), QSize(97, 33));
    EXPECT_EQ(box.State(), cbUnchecked);
    EXPECT_TRUE(box.Wordwrap());
    EXPECT_EQ(box.VertAlignment(), vaCenter);
    EXPECT_EQ(box.EnabledControl(), nullptr);
    EXPECT_FALSE(box.HandleAllocated());
    EXPECT_EQ(box.BuildCount(), 0);

    box.show();
    EXPECT_TRUE(box.HandleAllocated());
    EXPECT_EQ(box.BuildCount(), 1);
    EXPECT_EQ(box.BuiltStyle(), BS_MULTILINE | BS_VCENTER);
    box.hide();
    box.show();
    EXPECT_EQ(box.BuildCount(), 1) << "showing again builds nothing";
}

TEST_F(MultiLineCheckBoxTest, StyleHasTheMultiLineBitForWordWrapAndExactlyOneVerticalPlacement)
{
    struct TCase {
        TVertAlignment Alignment;
        bool Wordwrap;
        std::uint32_t Vertical;
    };
    const std::vector<TCase> cases = {
        {vaTop, true, BS_TOP},     {vaCenter, true, BS_VCENTER},  {vaBottom, true, BS_BOTTOM},
        {vaTop, false, BS_TOP},    {vaCenter, false, BS_VCENTER}, {vaBottom, false, BS_BOTTOM},
    };
    for (const TCase& c : cases) {
        const std::string label = "alignment " + std::to_string(c.Alignment) + ", word wrap " + std::to_string(c.Wordwrap);
        const std::uint32_t expected = c.Vertical | (c.Wordwrap ? BS_MULTILINE : 0);

        // Set before the box exists on screen: stored only, applied when it is built.
        TMultiLineCheckBox early;
        early.SetVertAlignment(c.Alignment);
        early.SetWordwrap(c.Wordwrap);
        EXPECT_EQ(early.BuildCount(), 0) << label;
        early.show();
        EXPECT_EQ(early.BuiltStyle(), expected) << label;
        EXPECT_EQ(early.BuiltStyle() & BS_VCENTER, c.Vertical) << label << ": one vertical placement";

        // Set on a shown box: re-built at once with the new style.
        TMultiLineCheckBox late;
        late.show();
        late.SetVertAlignment(c.Alignment);
        late.SetWordwrap(c.Wordwrap);
        EXPECT_EQ(late.BuiltStyle(), expected) << label;
    }
}

TEST_F(MultiLineCheckBoxTest, OnlyARealChangeRebuildsAndTheRebuiltBoxKeepsCaptionAndState)
{
    struct TCase {
        const char* Name;
        std::function<void(TMultiLineCheckBox&)> Set;
        int Rebuilds;
    };
    const std::vector<TCase> cases = {
        {"same alignment", [](TMultiLineCheckBox& B) { B.SetVertAlignment(vaCenter); }, 0},
        {"same word wrap", [](TMultiLineCheckBox& B) { B.SetWordwrap(true); }, 0},
        {"new alignment", [](TMultiLineCheckBox& B) { B.SetVertAlignment(vaBottom); }, 1},
        {"new word wrap", [](TMultiLineCheckBox& B) { B.SetWordwrap(false); }, 1},
    };
    for (const TCase& c : cases) {
        TMultiLineCheckBox box;
        box.setText(QStringLiteral("一行目\r二行目"));
        box.SetState(cbGrayed);
        box.show();
        int clicks = 0;
        box.OnClick = [&clicks](TObject*) { ++clicks; };
        const int before = box.BuildCount();
        c.Set(box);
        EXPECT_EQ(box.BuildCount(), before + c.Rebuilds) << c.Name;
        EXPECT_EQ(box.text(), QStringLiteral("一行目\r二行目")) << c.Name;
        EXPECT_EQ(box.State(), cbGrayed) << c.Name;
        EXPECT_EQ(clicks, 0) << c.Name << ": re-building is no click";
    }
}

TEST_F(MultiLineCheckBoxTest, OnClickRunsOncePerRealChangeBeforeTheSetterReturnsAndBeforeTheLinkFollows)
{
    Create();
    Box->SetEnabledControl(Linked);
    std::vector<bool> linkedEnabledInHandler;
    Box->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Box);
        linkedEnabledInHandler.push_back(Linked->Enabled());
    };

    Box->SetChecked(true);
    EXPECT_EQ(linkedEnabledInHandler, std::vector{false}) << "the handler sees the link's old state";
    EXPECT_TRUE(Linked->Enabled());
    Box->SetChecked(true);
    EXPECT_EQ(linkedEnabledInHandler.size(), 1u) << "the current state again runs nothing";
    Box->SetChecked(false);
    EXPECT_EQ(linkedEnabledInHandler, (std::vector{false, true}));
    EXPECT_FALSE(Linked->Enabled());
}

TEST_F(MultiLineCheckBoxTest, LinkedControlFollowsEnabledAndCheckedGrayedCountingAsUnchecked)
{
    struct TStep {
        const char* Name;
        std::function<void(TMultiLineCheckBox&)> Do;
        bool LinkedEnabled;
    };
    // From the middle of the box, below the caption's line, as a native button takes it.
    const auto userClick = [](TMultiLineCheckBox& B) { QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(60, 30)); };
    const std::vector<TStep> steps = {
        {"user click: unchecked to grayed", userClick, false},
        {"user click: grayed to checked", userClick, true},
        {"code: grayed", [](TMultiLineCheckBox& B) { B.SetState(cbGrayed); }, false},
        {"code: checked", [](TMultiLineCheckBox& B) { B.SetChecked(true); }, true},
        {"box disabled", [](TMultiLineCheckBox& B) { B.SetEnabled(false); }, false},
        {"checked while disabled", [](TMultiLineCheckBox& B) {
             B.SetState(cbGrayed);
             B.SetChecked(true);
         }, false},
        {"box enabled while checked", [](TMultiLineCheckBox& B) { B.SetEnabled(true); }, true},
        {"user click: checked to unchecked", userClick, false},
        {"box disabled and enabled while unchecked",
         [](TMultiLineCheckBox& B) {
             B.SetEnabled(false);
             B.SetEnabled(true);
         }, false},
    };
    Box->SetAllowGrayed(true);
    Create();
    Box->SetEnabledControl(Linked);
    for (const TStep& step : steps) {
        step.Do(*Box);
        EXPECT_EQ(Linked->Enabled(), step.LinkedEnabled) << step.Name;
    }
}

// The rule follows the box's own Enabled, which a disabled container around it leaves alone.
TEST_F(MultiLineCheckBoxTest, InsideADisabledPanelTheLinkFollowsTheBoxsOwnEnabled)
{
    auto* panel = new TPanel(&Form);
    panel->setGeometry(0, 80, 120, 60);
    Box->setParent(panel);
    Box->show();
    Create();
    Box->SetChecked(true);
    Box->SetEnabledControl(Linked);
    panel->SetEnabled(false);
    ASSERT_TRUE(Linked->Enabled()) << "the box's own Enabled is still on";

    Box->SetEnabled(false);
    EXPECT_FALSE(Linked->Enabled()) << "disabled inside the disabled panel";
    Box->SetEnabled(true);
    EXPECT_TRUE(Linked->Enabled()) << "re-enabled inside the disabled panel";
    panel->SetEnabled(true);
    EXPECT_TRUE(Linked->Enabled());
    Box->SetChecked(false);
    EXPECT_FALSE(Linked->Enabled());
}

TEST_F(MultiLineCheckBoxTest, AssigningTheLinkUsesCheckedAloneAndLaterChangesApplyTheFullRule)
{
    struct TCase {
        const char* Name;
        std::function<void(TMultiLineCheckBox&)> Later;
    };
    const std::vector<TCase> cases = {
        {"state changes", [](TMultiLineCheckBox& B) {
             B.SetState(cbGrayed);
             B.SetChecked(true);
         }},
        {"Enabled changes", [](TMultiLineCheckBox& B) {
             B.SetEnabled(true);
             B.SetEnabled(false);
         }},
    };
    for (const TCase& c : cases) {
        TForm form(nullptr);
        auto* box = new TMultiLineCheckBox(&form);
        auto* linked = new TCheckBox(&form);
        form.show();
        box->SetChecked(true);
        box->SetEnabled(false);
        linked->SetEnabled(false);

        box->SetEnabledControl(linked);
        EXPECT_TRUE(linked->Enabled()) << c.Name << ": the box's own Enabled is not looked at";
        c.Later(*box);
        EXPECT_FALSE(linked->Enabled()) << c.Name << ": a disabled box disables its link";
    }
}

TEST_F(MultiLineCheckBoxTest, WithoutANativeWindowOnlyAssigningTheLinkTouchesIt)
{
    Box->SetEnabledControl(Linked);
    EXPECT_FALSE(Linked->Enabled()) << "the box is unchecked";
    Box->SetChecked(true);
    Box->SetEnabled(false);
    Box->SetEnabled(true);
    EXPECT_FALSE(Linked->Enabled()) << "the box is not on screen yet";

    Create();
    Box->SetChecked(false);
    Box->SetChecked(true);
    EXPECT_TRUE(Linked->Enabled());
}

TEST_F(MultiLineCheckBoxTest, ReassigningTheSameControlOrClearingTheLinkLeavesTheControlAsItIs)
{
    Create();
    Box->SetChecked(true);
    Box->SetEnabledControl(Linked);
    ASSERT_TRUE(Linked->Enabled());

    Linked->SetEnabled(false);
    Box->SetEnabledControl(Linked);
    EXPECT_FALSE(Linked->Enabled()) << "assigning the linked control again does nothing";

    Box->SetEnabledControl(nullptr);
    EXPECT_EQ(Box->EnabledControl(), nullptr);
    Box->SetChecked(false);
    Box->SetChecked(true);
    EXPECT_FALSE(Linked->Enabled()) << "the former link is no longer driven";
}

TEST_F(MultiLineCheckBoxTest, DestroyingTheLinkedControlClearsTheLinkWhateverItsOwner)
{
    struct TCase {
        const char* Name;
        std::function<TCheckBox*(TForm& Own, TForm& Other)> Make;
    };
    const std::vector<TCase> cases = {
        {"same owner", [](TForm& Own, TForm&) { return new TCheckBox(&Own); }},
        {"another form", [](TForm&, TForm& Other) { return new TCheckBox(&Other); }},
        {"no owner", [](TForm&, TForm&) { return new TCheckBox(nullptr); }},
    };
    for (const TCase& c : cases) {
        TForm own(nullptr);
        TForm other(nullptr);
        auto* box = new TMultiLineCheckBox(&own);
        own.show();
        TCheckBox* linked = c.Make(own, other);
        box->SetEnabledControl(linked);
        ASSERT_EQ(box->EnabledControl(), linked) << c.Name;

        delete linked;
        EXPECT_EQ(box->EnabledControl(), nullptr) << c.Name;
        box->SetChecked(true);
        box->SetEnabled(false);
    }
}

TEST_F(MultiLineCheckBoxTest, DestroyingAnotherComponentKeepsTheLink)
{
    auto* bystander = new TCheckBox(&Form);
    Create();
    Box->SetEnabledControl(Linked);
    delete bystander;
    EXPECT_EQ(Box->EnabledControl(), Linked);
    Box->SetChecked(true);
    EXPECT_TRUE(Linked->Enabled());
}

} // namespace
