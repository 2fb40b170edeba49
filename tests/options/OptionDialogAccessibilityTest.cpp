// What a screen reader finds in the sound options dialog through Qt's accessibility
// interfaces: every control named, each edit by its row, the bevels as separators.

#include "CadentixOption.h"

#include "AccessibleTree.h"
#include "Bevel.h"
#include "EllipsEd.h"
#include "MainFormFixture.h"
#include "SoftButt.h"

#include <QAccessible>
#include <gtest/gtest.h>

#include <memory>

namespace {

class OptionDialogAccessibilityTest : public MainFormTest {
protected:
    OptionDialogAccessibilityTest() { CadentixMainForm = Form; }
    ~OptionDialogAccessibilityTest() override { CadentixMainForm = nullptr; }
};

TEST_F(OptionDialogAccessibilityTest, EveryControlIsNamedAndEachEditByItsRow)
{
    const auto dialog = std::make_unique<TfrmOption>(Form);
    ShowActive(*dialog);
    const std::vector<TAccessibleControl> controls = AccessibleControls(*dialog);
    for (const TAccessibleControl& control : controls)
        EXPECT_EQ(AccessibleNameProblem(control.Name), "") << control.Object.toStdString();
    // Seven labels, four edits with their browse buttons, four preview buttons, OK and Cancel.
    EXPECT_GE(controls.size(), 21u);

    struct TRow {
        QObject* Control;
        QAccessible::Role Role;
        const char* Name;
    };
    const TRow rows[] = {
        {dialog->Edit1, QAccessible::EditableText, "通常 高"},
        {dialog->Edit2, QAccessible::EditableText, "通常 低"},
        {dialog->Edit4, QAccessible::EditableText, "スイング 高"},
        {dialog->Edit3, QAccessible::EditableText, "スイング 低"},
        {&dialog->Edit1->Button(), QAccessible::Button, "参照"},
        {dialog->SoftButt1, QAccessible::Button, "サウンドの再生"},
        {dialog->Bevel1, QAccessible::Separator, ""},
    };
    for (const TRow& row : rows) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.Control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), row.Role) << row.Name;
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), row.Name);
    }
}

} // namespace
