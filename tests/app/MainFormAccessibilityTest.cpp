// What a screen reader learns of the main window through Qt's accessibility interfaces (the
// same interfaces the AT-SPI bridge serves on Linux): every control and menu item has a role
// and a name made from its caption, and the sliders and the read-out tell their values as text.

#include "MainFormFixture.h"

#include "AccessibleTree.h"

#include "CheckBox.h"
#include "Edit.h"
#include "GroupBox.h"
#include "Label.h"
#include "MainMenu.h"
#include "MenuItem.h"
#include "MlChkbox.h"
#include "Panel.h"
#include "RadioButton.h"
#include "RadioGroup.h"
#include "SpeedButton.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QAccessible>
#include <QAction>
#include <gtest/gtest.h>

namespace {

using AccessibilityTest = MainFormTest;

// A missing interface is recorded as a failure with the object's name, but the null is still
// returned: gtest's ASSERT macros work only in functions returning void. Qt keeps the interface in
// its own cache, so callers must not delete it.
QAccessibleInterface* Accessible(QObject* Object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Object);
    EXPECT_NE(accessible, nullptr) << Object->objectName().toStdString();
    return accessible;
}

std::string Name(QAccessibleInterface* Accessible)
{
    return Accessible->text(QAccessible::Name).toStdString();
}

TEST_F(AccessibilityTest, EveryControlHasItsRoleAndItsCaptionAsName)
{
    struct TRow {
        QObject* Control;
        QAccessible::Role Role;
        const char* Name;
    };
    // Expected names are the captions without their marks: "テンポ(&T)" is read as "テンポ(T)", the
    // menu's "再生(&P) <ctrl+→>" as "再生(P)", and the line break inside the caption of chkUse8buhaku
    // as a space. A slider has no caption of its own, so trkTempo shares its name with Label5 and
    // trkInterval with GroupBox1.
    const TRow rows[] = {
        {Form->Label5, QAccessible::StaticText, "テンポ(T)"},
        {Form->trkTempo, QAccessible::Slider, "テンポ(T)"},
        {Form->edtTempo, QAccessible::EditableText, "テンポ"},
        {Form->btnPlay, QAccessible::Button, "再生"},
        {Form->btnStop, QAccessible::Button, "停止"},
        {Form->grpHaku, QAccessible::Grouping, "拍子(H)"},
        {Form->grpHaku->Button(0), QAccessible::RadioButton, "なし"},
        {Form->grpHaku->Button(4), QAccessible::RadioButton, "８"},
        {Form->chkUse8buhaku, QAccessible::CheckBox, "間に8分の 拍を取る"},
        {Form->Panel1, QAccessible::Border, "スイング"},
        {Form->btn4bu, QAccessible::RadioButton, "4分音符"},
        {Form->btn8bu, QAccessible::RadioButton, "8分音符"},
        {Form->btn16bu, QAccessible::RadioButton, "16分音符"},
        {Form->chkUseSwingHaku, QAccessible::CheckBox, "通常の拍も鳴らす(V)"},
        {Form->chkSwing, QAccessible::CheckBox, "スイング(S)"},
        {Form->GroupBox1, QAccessible::Grouping, "割込(I)"},
        {Form->trkInterval, QAccessible::Slider, "割込(I)"},
        {Form->Label6, QAccessible::StaticText, "最高"},
        {&Form->mnuPlay->Action(), QAccessible::MenuItem, "再生(P)"},
        {&Form->mnuStop->Action(), QAccessible::MenuItem, "停止(S)"},
        {&Form->mnuOption->Action(), QAccessible::MenuItem, "設定(O)"},
    };
    for (const TRow& row : rows) {
        QAccessibleInterface* accessible = Accessible(row.Control);
        // Accessible() only records a null, so the test has to stop here before the pointer is
        // used.
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), row.Role) << row.Name;
        EXPECT_EQ(Name(accessible), row.Name);
    }
}

// Whatever is added to the window later: no control without a name, none that carries an
// accelerator mark, a raw line break or a spelled-out shortcut.
TEST_F(AccessibilityTest, NoControlInTheWindowIsNamelessOrCarriesMarks)
{
    ShowActive(*Form);
    const std::vector<TAccessibleControl> controls = AccessibleControls(*Form);
    for (const TAccessibleControl& control : controls)
        EXPECT_EQ(AccessibleNameProblem(control.Name), "") << control.Object.toStdString() << ": " << control.Name.toStdString();
    // Without a lower bound the loop above would also pass if the walk found no controls at all.
    // The bound is not an exact count, so controls added later do not break it.
    EXPECT_GE(controls.size(), 26u); // the 18 controls of the description, five radio items, three menu items
}

TEST_F(AccessibilityTest, MenuItemsTellTheirShortcutStateAndCanBePressed)
{
    ShowActive(*Form);
    QAccessibleInterface* play = Accessible(&Form->mnuPlay->Action());
    QAccessibleInterface* stop = Accessible(&Form->mnuStop->Action());
    EXPECT_EQ(play->text(QAccessible::Accelerator), "Ctrl+Right");
    EXPECT_EQ(stop->text(QAccessible::Accelerator), "Ctrl+Left");
    // This item has no shortcut of its own, so its accelerator comes from the marked letter in
    // "設定(&O)"; the two items above report their real shortcuts instead.
    EXPECT_EQ(Accessible(&Form->mnuOption->Action())->text(QAccessible::Accelerator), "Alt+O");
    EXPECT_EQ(play->parent()->object(), Form->MainMenu1);
    EXPECT_FALSE(play->state().disabled);
    EXPECT_TRUE(stop->state().disabled);
    EXPECT_FALSE(play->rect().isEmpty());

    // A disabled item ignores the press; an enabled one clicks.
    stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Timer1 shows whether a press took effect: it has to stay off after the press on the disabled
    // stop item and run after the press on play.
    EXPECT_FALSE(Form->Timer1->Enabled());
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Form->Timer1->Enabled());
    // The same two interface pointers are asked again, so the swapped states show that they report
    // the item as it is now and not as it was when they were fetched.
    EXPECT_FALSE(stop->state().disabled);
    EXPECT_TRUE(play->state().disabled);
}

TEST_F(AccessibilityTest, SlidersAndReadOutTellTheirValuesAsText)
{
    const char* const priorities[] = {"最高", "高め", "普通", "低め", "最低"};
    QAccessibleInterface* priority = Accessible(Form->trkInterval);
    // Positions start at 1 and the array at 0, hence position - 1: position 3 is expected to read
    // "普通". The text gives the word while the value interface still gives the bare number.
    for (int position = 1; position <= 5; ++position) {
        Form->trkInterval->SetPosition(position);
        EXPECT_EQ(priority->text(QAccessible::Value).toStdString(), priorities[position - 1]);
        EXPECT_EQ(priority->valueInterface()->currentValue().toInt(), position);
    }
    EXPECT_EQ(priority->valueInterface()->minimumValue().toInt(), 1);
    EXPECT_EQ(priority->valueInterface()->maximumValue().toInt(), 5);

    Form->trkTempo->SetPosition(96);
    // The change handler is called by hand here after the position is set from code. The next test
    // makes no such call, because a value set through the interface goes through MoveAsUser.
    Form->trkTempoChange(Form);
    EXPECT_EQ(Accessible(Form->trkTempo)->text(QAccessible::Value), "96");
    EXPECT_EQ(Accessible(Form->edtTempo)->text(QAccessible::Value), "96");
}

TEST_F(AccessibilityTest, AValueSetThroughTheInterfaceCountsAsTheUsersMove)
{
    // The window starts at priority position 1 and tempo 120, so 3 and 200 are both real changes.
    // Checking the timer's priority and the read-out, not just the slider, shows that the form
    // reacted to the move.
    Accessible(Form->trkInterval)->valueInterface()->setCurrentValue(3);
    EXPECT_EQ(Form->trkInterval->Position(), 3);
    EXPECT_EQ(Form->Timer1->ThreadPriority(), tpNormal);

    Accessible(Form->trkTempo)->valueInterface()->setCurrentValue(200);
    EXPECT_EQ(Form->edtTempo->Text(), "200");
}

} // namespace
