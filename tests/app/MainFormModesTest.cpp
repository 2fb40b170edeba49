/*
 * Checks how the form's boxes, sliders and read-out act on each other and on the timer, both
 * stopped and while playing. The tests work the controls through key presses and clicks, then read
 * the mode from the timer's interval, the sounds from the recording service and the ticks from the
 * fixture's log.
 */
#include "MainFormFixture.h"

#include "CheckBox.h"
#include "Edit.h"
#include "MlChkbox.h"
#include "Panel.h"
#include "RadioButton.h"
#include "RadioGroup.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using ModesTest = MainFormTest;

// The interval at tempo 120 tells which mode the scheduler is in.
constexpr std::uint16_t PlainInterval = 500;
// Half of the plain beat, which is 60000 / 120 = 500 ms.
constexpr std::uint16_t EighthInterval = 250;
// A third of an eighth note: 250 / 3 = 83 in whole milliseconds.
constexpr std::uint16_t SwingEighthsInterval = 83;

TEST_F(ModesTest, StartsStoppedWithTheDesignStatesAndTheDefaults)
{
    EXPECT_FALSE(Form->chkSwing->Checked());
    EXPECT_FALSE(Form->chkUse8buhaku->Checked());
    EXPECT_TRUE(Form->chkUseSwingHaku->Checked());
    EXPECT_TRUE(Form->btn8bu->Checked());
    // With swing off these controls are disabled but keep their states, as the checks on btn8bu
    // and chkUseSwingHaku above show.
    for (QWidget* control : std::initializer_list<QWidget*>{Form->btn4bu, Form->btn8bu, Form->btn16bu, Form->chkUseSwingHaku})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(Form->trkTempo->Position(), 120);
    EXPECT_EQ(Form->edtTempo->Text(), "120");
    EXPECT_EQ(Form->trkInterval->Position(), 1);
    EXPECT_EQ(Form->Timer1->ThreadPriority(), tpHighest);
    EXPECT_EQ(Form->grpHaku->ItemIndex(), 3);
    EXPECT_EQ(Form->FSounds, (std::array<std::string, 4>{"Sound1.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"}));
    EXPECT_EQ(Form->Left(), 0);
    EXPECT_EQ(Form->Top(), 0);
    EXPECT_FALSE(Form->Timer1->Enabled());
}

TEST_F(ModesTest, SwingAndEighthInBetweenExcludeEachOther)
{
    struct TRow {
        bool SwingBefore, EighthBefore;
        bool ToggleSwing;
        bool SwingAfter, EighthAfter;
    };
    constexpr bool swing = true;
    constexpr bool eighth = false;
    // No row starts with both boxes ticked, since ticking one clears the other. The last two rows
    // cover unticking, which must leave both off and not switch the other one on.
    const TRow rows[] = {
        {false, false, swing, true, false},  {false, false, eighth, false, true},
        {false, true, swing, true, false},   {true, false, eighth, false, true},
        {true, false, swing, false, false},  {false, true, eighth, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "before swing " << row.SwingBefore << " eighth " << row.EighthBefore
                                        << ", toggling " << (row.ToggleSwing ? "swing" : "eighth"));
        // A new window for each row brings both boxes back to unticked, so at most one click is
        // needed to reach the starting state.
        NewForm();
        if (row.SwingBefore)
            Toggle(Form->chkSwing);
        if (row.EighthBefore)
            Toggle(Form->chkUse8buhaku);
        Toggle(row.ToggleSwing ? static_cast<QWidget*>(Form->chkSwing) : Form->chkUse8buhaku);
        EXPECT_EQ(Form->chkSwing->Checked(), row.SwingAfter);
        EXPECT_EQ(Form->chkUse8buhaku->Checked(), row.EighthAfter);
        // The direct children of Panel1 are enabled exactly when swing is on.
        for (QWidget* child : Form->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_EQ(child->isEnabled(), row.SwingAfter) << child->objectName().toStdString();
        PressPlay();
        const std::uint16_t expected =
            row.SwingAfter ? SwingEighthsInterval : row.EighthAfter ? EighthInterval : PlainInterval;
        EXPECT_EQ(Form->Timer1->Interval(), expected) << "the scheduler's flags follow the boxes";
    }
}

TEST_F(ModesTest, CheckBoxChainRestartsOnceInEffectWhilePlaying)
{
    Toggle(Form->chkUse8buhaku);
    PressPlay();
    RunTicks(3);
    ClearLog();
    Toggle(Form->chkSwing);
    EXPECT_FALSE(Form->chkUse8buhaku->Checked());
    EXPECT_EQ(Form->Timer1->Interval(), SwingEighthsInterval);
    // One old period and five new ones make 250 + 5 * 83 = 665 ms, and the log expects six ticks.
    // The first thus comes only when the old period has run out; at 83 ms from the start, eight
    // would fit.
    Harness.AdvanceBy(EighthInterval + 5 * SwingEighthsInterval);
    EXPECT_EQ(Log, "2-30-3");
}

TEST_F(ModesTest, TempoSliderShowsItsValueCutsTheSoundAndStartsNothing)
{
    struct TRow {
        Qt::Key Key;
        int Tempo;
    };
    // Up and down are reversed for the page keys: from 121 PageUp goes down to 111, and from 1
    // PageDown goes up to 11. Moves past an end stay at 1 or 280.
    const TRow rows[] = {
        {Qt::Key_Right, 121}, {Qt::Key_PageUp, 111}, {Qt::Key_End, 280}, {Qt::Key_Right, 280},
        {Qt::Key_Home, 1},    {Qt::Key_Left, 1},     {Qt::Key_PageUp, 1}, {Qt::Key_PageDown, 11},
    };
    EXPECT_EQ(Form->trkTempo->Min(), 1);
    EXPECT_EQ(Form->trkTempo->Max(), 280);
    EXPECT_EQ(Form->trkTempo->PageSize(), 10);
    int silences = 0;
    int tempo = Form->trkTempo->Position();
    for (const TRow& row : rows) {
        QTest::keyClick(Form->trkTempo, row.Key);
        // A silence is due only when the tempo really changes. Of the eight keys five do so (121,
        // 111, 280, 1, 11); the three pressed at an end add none.
        if (row.Tempo != tempo)
            ++silences;
        tempo = row.Tempo;
        EXPECT_EQ(Form->edtTempo->Text().toInt(), row.Tempo) << "key " << row.Key;
        EXPECT_EQ(Sound.Silences(), silences) << "key " << row.Key;
    }
    EXPECT_EQ(Sound.Calls.size(), static_cast<std::size_t>(silences)) << "only silences, no click";
    EXPECT_FALSE(Form->Timer1->Enabled());
    PressPlay();
    // The last key left the tempo at 11, so the interval is 60000 / 11 = 5454 ms, rounded down.
    EXPECT_EQ(Form->Timer1->Interval(), 60000 / 11);
}

TEST_F(ModesTest, TempoReadOutCannotBeEdited)
{
    EXPECT_TRUE(Form->edtTempo->ReadOnly());
    Form->edtTempo->setFocus();
    QTest::keyClicks(Form->edtTempo, "9");
    QTest::keyClick(Form->edtTempo, Qt::Key_Backspace);
    EXPECT_EQ(Form->edtTempo->Text(), "120");
}

TEST_F(ModesTest, PrioritySliderSetsTheTimersThreadPriority)
{
    const TThreadPriority byPosition[] = {tpHighest, tpHigher, tpNormal, tpLower, tpLowest};
    // The slider starts at 1, so the first press of Down leads to 2: in this vertical slider Down
    // raises the position and lowers the priority. Position 3 maps to byPosition[2], tpNormal.
    for (int position = 2; position <= 5; ++position) {
        QTest::keyClick(Form->trkInterval, Qt::Key_Down);
        EXPECT_EQ(Form->trkInterval->Position(), position);
        EXPECT_EQ(Form->Timer1->ThreadPriority(), byPosition[position - 1]) << "position " << position;
    }
    QTest::keyClick(Form->trkInterval, Qt::Key_Home);
    EXPECT_EQ(Form->Timer1->ThreadPriority(), tpHighest);
}

TEST_F(ModesTest, PriorityChangedWhilePlayingDoesNotRestart)
{
    PressPlay();
    RunTicks(2);
    QTest::keyClick(Form->trkInterval, Qt::Key_Down);
    QTest::keyClick(Form->trkInterval, Qt::Key_Down);
    EXPECT_EQ(Form->Timer1->ThreadPriority(), tpNormal);
    RunTicks(2);
    // The four ticks read as one run with a single 0 at its start, so the beat went on across the
    // two priority changes.
    EXPECT_EQ(Log, "0111");
}

} // namespace
