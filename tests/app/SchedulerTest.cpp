/*
 * Checks which click sounds at each timer tick, and when, by driving the main window through its
 * controls while the harness advances the clock. Each test puts the window into a mode, presses
 * play, lets ticks run, then compares the fixture's Log, TickTimes and recorded sound calls with
 * what the mode should give. Log gains one character per tick, so a string such as "0111" is both
 * the expected sequence and the number of ticks to run. Rows that share a window undo their clicks
 * before the next row, while tests that change settings during play mostly take a new window per
 * row.
 */
#include "MainFormFixture.h"

#include "CheckBox.h"
#include "Edit.h"
#include "MenuItem.h"
#include "MlChkbox.h"
#include "RadioButton.h"
#include "RadioGroup.h"
#include "SpeedButton.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One beat at the window's starting tempo: 60000 ms / 120 = 500 ms.
constexpr std::uint32_t At120 = 500;

// The three swing modes must stay last, because the rows' cleanup tests Mode >= Swing1 to cover
// them all.
enum TMode { Plain, Eighth, Swing1, Swing2, Swing4 };

// Choose clicks toggles rather than setting states, so it gives the right mode only from the
// starting state: both modes off and eighths as the swing note value.
class SchedulerTest : public MainFormTest {
protected:
    // Puts the window into Mode by the user's clicks, from the state it is shown in.
    void Choose(TMode Mode)
    {
        if (Mode == Plain)
            return;
        if (Mode == Eighth) {
            Toggle(Form->chkUse8buhaku);
            return;
        }
        // Swing2 needs no further click, since eighths are already selected when swing is switched
        // on.
        Toggle(Form->chkSwing);
        if (Mode == Swing1)
            Toggle(Form->btn4bu);
        if (Mode == Swing4)
            Toggle(Form->btn16bu);
    }
};

TEST_F(SchedulerTest, SequencesFromAStart)
{
    struct TRow {
        const char* Settings;
        TMode Mode;
        // Items 0 to 4 stand for no bar, 2, 3, 4 and 8 beats.
        int Bar; // item of the bar-length group
        bool NormalBeats;
        // One character per tick: 0 is the accent, 1 a normal beat, 2 and 3 the sounds between
        // beats, and - a tick without a click. A swing-eighths beat takes six ticks, "2-31-3",
        // with its main click on the fourth; the accent replaces that 1 by 0, and switching normal
        // beats off replaces it by 2.
        std::string Ticks;
    };
    const TRow rows[] = {
        {"plain, 4 beats", Plain, 3, true, "01110111"},
        {"plain, 3 beats", Plain, 2, true, "011011"},
        {"plain, none", Plain, 0, true, "11111111"},
        {"plain, 2 beats", Plain, 1, true, "010101"},
        {"plain, 8 beats", Plain, 4, true, "011111110111"},
        {"eighth-in-between, 3 beats", Eighth, 2, true, "02121202"},
        {"eighth-in-between, none", Eighth, 0, true, "12121212"},
        {"swing quarters, 4 beats", Swing1, 3, true, "0-31-31-31-30-3"},
        {"swing eighths, 4 beats", Swing2, 3, true, "2-30-32-31-32-31-32-31-32-30-3"},
        {"swing sixteenths, 2 beats", Swing4, 1, true, "2-32-32-30-32-32-32-31-3"},
        {"swing eighths, 4 beats, no normal beats", Swing2, 3, false, "2-30-32-32-32-32-32-32-32-30-3"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Settings);
        Form->grpHaku->SetItemIndex(row.Bar);
        Choose(row.Mode);
        if (!row.NormalBeats)
            Toggle(Form->chkUseSwingHaku);
        PressPlay();
        ClearLog();
        RunTicks(static_cast<int>(row.Ticks.size()));
        EXPECT_EQ(Log, row.Ticks);
        PressStop();
        // Back to the shown state for the next row.
        if (!row.NormalBeats)
            Toggle(Form->chkUseSwingHaku);
        if (row.Mode == Eighth)
            Toggle(Form->chkUse8buhaku);
        if (row.Mode >= Swing1) {
            // Eighths are selected again before swing goes off; otherwise a later Swing2 row would
            // inherit this row's note value.
            Toggle(Form->btn8bu);
            Toggle(Form->chkSwing);
        }
    }
}

TEST_F(SchedulerTest, FirstClickIsTheAccentOneIntervalAfterPlayPlacedAtTheTicksFiringTime)
{
    PressPlay();
    // One millisecond short of the first deadline, so a click at the moment of play or a tick that
    // comes early would show here.
    Harness.AdvanceBy(At120 - 1);
    EXPECT_TRUE(Sound.Calls.empty()) << "play itself sounds nothing";
    Harness.AdvanceBy(1);
    ASSERT_EQ(Sound.Calls.size(), 1u);
    EXPECT_EQ(Sound.Calls[0].Name, "Sound1.wav");
    // The milliseconds become TMonoNs before the multiplication, as a 32-bit product in
    // nanoseconds would wrap after about 4294 ms.
    EXPECT_EQ(Sound.Calls[0].When, TMonoNs{StartMs + At120} * 1'000'000);
    RunTicks(3);
    ASSERT_EQ(Sound.Calls.size(), 4u);
    EXPECT_EQ(Sound.Calls[3].Name, "Sound2.wav");
    EXPECT_EQ(Sound.Calls[3].When, TMonoNs{StartMs + 4 * At120} * 1'000'000);
}

// The interval is 60000 / tempo, divided by 1, 2, 3, 6 or 12 for the modes in enum order, with the
// fraction dropped. At tempo 144 with Swing2, 60000 / 144 / 6 = 69.4 gives 69. The first two rows
// are the longest and the shortest interval, at the ends of the tempo range.
TEST_F(SchedulerTest, IntervalFromTempoAndMode)
{
    struct TRow {
        int Tempo;
        TMode Mode;
        std::uint16_t Interval;
    };
    const TRow rows[] = {
        {1, Plain, 60000},  {280, Swing4, 17},
        {60, Plain, 1000},  {60, Eighth, 500},  {60, Swing1, 333},  {60, Swing2, 166},  {60, Swing4, 83},
        {120, Plain, 500},  {120, Eighth, 250}, {120, Swing1, 166}, {120, Swing2, 83},  {120, Swing4, 41},
        {144, Plain, 416},  {144, Eighth, 208}, {144, Swing1, 138}, {144, Swing2, 69},  {144, Swing4, 34},
        {280, Plain, 214},  {280, Eighth, 107}, {280, Swing1, 71},  {280, Swing2, 35},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "tempo " << row.Tempo << " mode " << row.Mode);
        MoveTempo(row.Tempo);
        Choose(row.Mode);
        PressPlay();
        EXPECT_EQ(Form->Timer1->Interval(), row.Interval);
        PressStop();
        if (row.Mode == Eighth)
            Toggle(Form->chkUse8buhaku);
        if (row.Mode >= Swing1) {
            Toggle(Form->btn8bu);
            Toggle(Form->chkSwing);
        }
    }
}

TEST_F(SchedulerTest, ChangesWhilePlayingRestartWithThePendingTickAsTheFirstOfANewBar)
{
    struct TRow {
        const char* Change;
        std::function<void()> Act;
        std::uint16_t NewInterval;
    };
    const TRow rows[] = {
        {"tempo", [this] { MoveTempo(125); }, 480},
        {"eighth-in-between", [this] { Toggle(Form->chkUse8buhaku); }, 250},
        {"swing", [this] { Toggle(Form->chkSwing); }, 83},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Change);
        NewForm();
        PressPlay();
        RunTicks(2);
        // The change falls 1200 ms after play, 300 ms before the third tick is due at 1500 ms.
        Harness.AdvanceBy(200);
        // Counted just before the change, so that only silences from the change onwards enter the
        // difference.
        const int silences = Sound.Silences();
        ClearLog();
        row.Act();
        EXPECT_EQ(Form->Timer1->Interval(), row.NewInterval);
        Harness.AdvanceBy(300);
        ASSERT_EQ(TickTimes.size(), 1u) << "the pending tick keeps its deadline";
        EXPECT_EQ(TickTimes[0], PlayedAt + 3 * At120);
        Harness.AdvanceBy(row.NewInterval);
        ASSERT_EQ(TickTimes.size(), 2u);
        EXPECT_EQ(TickTimes[1], PlayedAt + 3 * At120 + row.NewInterval) << "then the new interval";
        // Swing eighths open a bar with 2, their accent coming three ticks later; the other two
        // modes open with the accent itself.
        EXPECT_EQ(Log.substr(0, 1), row.NewInterval == 83 ? "2" : "0") << "a new bar starts";
        EXPECT_EQ(Sound.Silences() - silences, row.NewInterval == 480 ? 5 : 0);
    }
}

TEST_F(SchedulerTest, NoteValueChangedWhilePlayingRestarts)
{
    Toggle(Form->chkSwing);
    PressPlay();
    RunTicks(4);
    ClearLog();
    Toggle(Form->btn4bu);
    EXPECT_EQ(Form->Timer1->Interval(), 166);
    // The pending tick still comes after the old 83 ms and two more follow at 166 ms, which makes
    // the three ticks of one swing-quarter beat.
    Harness.AdvanceBy(83 + 2 * 166);
    EXPECT_EQ(Log, "0-3");
}

TEST_F(SchedulerTest, BarLengthChangedWhilePlayingMakesTheNextBeatAnAccentWithoutARestart)
{
    struct TRow {
        const char* Settings;
        TMode Mode;
        // Ticks run before the change, a whole number of beats in each mode: three of one tick,
        // one of two and one of six. The next tick therefore begins a beat, where the new bar can
        // start.
        int Before;
        std::string Bar;
    };
    const TRow rows[] = {
        {"plain", Plain, 3, "0101"},
        {"eighth-in-between", Eighth, 2, "02120212"},
        {"swing eighths", Swing2, 6, "2-30-32-31-32-30-3"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Settings);
        NewForm();
        Choose(row.Mode);
        PressPlay();
        RunTicks(row.Before);
        const std::uint16_t interval = Form->Timer1->Interval();
        ClearLog();
        Toggle(Form->grpHaku->Button(1)); // two beats
        EXPECT_EQ(Form->Timer1->Interval(), interval);
        RunTicks(static_cast<int>(row.Bar.size()));
        EXPECT_EQ(Log, row.Bar);
        // For the eighth row this is (2 + 1) * 250 = 750 ms after play, the deadline the tick had
        // before the change.
        EXPECT_EQ(TickTimes[0], PlayedAt + (row.Before + 1) * interval) << "the ticks keep their place";
    }
}

TEST_F(SchedulerTest, NormalBeatsSwitchedWhilePlayingApplyAtTheNextBeatWithoutARestart)
{
    Toggle(Form->chkSwing);
    PressPlay();
    RunTicks(6); // 2-30-3
    ClearLog();
    Toggle(Form->chkUseSwingHaku);
    RunTicks(6);
    // The second beat of the bar, which would be "2-31-3" with normal beats on.
    EXPECT_EQ(Log, "2-32-3");
    Toggle(Form->chkUseSwingHaku);
    ClearLog();
    RunTicks(6);
    EXPECT_EQ(Log, "2-31-3");
}

TEST_F(SchedulerTest, StopThenPlayStartsFromTheAccentAgain)
{
    PressPlay();
    RunTicks(2);
    PressStop();
    Harness.AdvanceBy(5 * At120);
    EXPECT_EQ(Log, "01") << "nothing sounds while stopped";
    ClearLog();
    PressPlay();
    RunTicks(4);
    EXPECT_EQ(Log, "0111");
    EXPECT_EQ(TickTimes[0], PlayedAt + At120);
}

TEST_F(SchedulerTest, TickAlreadyOnItsWayAtStopStillPlays)
{
    // A second timer due at the same readings presses stop while the window's tick, already
    // handed over, waits its turn: made before the window's, its tick runs first.
    TSuperTimer* other = Harness.NewTimer();
    NewForm();
    std::uint32_t stoppedAt = 0;
    other->OnTimer = [&](TObject*) {
        // Stops once, and only while the window's own tick has not yet run, so later ticks of this
        // timer do nothing.
        if (stoppedAt == 0 && TickTimes.empty()) {
            stoppedAt = Harness.Now();
            PressStop();
        }
    };
    // The same interval as the window's timer, started at the same clock reading, so both fall due
    // together.
    other->SetInterval(At120);
    other->SetEnabled(true);
    PressPlay();
    RunTicks(1);
    ASSERT_NE(stoppedAt, 0u) << "the second timer's tick ran first";
    EXPECT_EQ(TickTimes.back(), stoppedAt) << "the tick on its way ran after the stop";
    EXPECT_EQ(Sound.Calls.back().When, TMonoNs{stoppedAt} * 1'000'000);
    const std::size_t clicks = Sound.Calls.size();
    other->SetEnabled(false);
    Harness.AdvanceBy(10 * At120);
    EXPECT_EQ(Sound.Calls.size(), clicks) << "and nothing after it";
    EXPECT_TRUE(Form->btnPlay->Enabled());
    // Deleted while the locals its handler refers to still exist.
    delete other;
}

TEST_F(SchedulerTest, ButtonsMenuAndTimerFollowTheState)
{
    auto expectState = [this](bool Playing) {
        EXPECT_EQ(Form->Timer1->Enabled(), Playing);
        EXPECT_EQ(Form->btnPlay->Enabled(), !Playing);
        EXPECT_EQ(Form->mnuPlay->Enabled(), !Playing);
        EXPECT_EQ(Form->btnStop->Enabled(), Playing);
        EXPECT_EQ(Form->mnuStop->Enabled(), Playing);
    };
    expectState(false);
    QTest::keyClick(Form->trkTempo, Qt::Key_Right, Qt::ControlModifier);
    expectState(true);
    RunTicks(2);
    QTest::keyClick(Form->trkTempo, Qt::Key_Right, Qt::ControlModifier);
    RunTicks(1);
    // A restart would have made the third tick an accent, giving "010".
    EXPECT_EQ(Log, "011") << "Ctrl+Right while playing does not restart";
    EXPECT_EQ(Form->trkTempo->Position(), 120) << "nor does its key move the slider";
    QTest::keyClick(Form->edtTempo, Qt::Key_Left, Qt::ControlModifier);
    expectState(false);
    // Pressed again when already stopped: the shortcut must still keep the key from the slider,
    // which would otherwise leave 120.
    QTest::keyClick(Form->trkTempo, Qt::Key_Left, Qt::ControlModifier);
    expectState(false);
    EXPECT_EQ(Form->trkTempo->Position(), 120);
    Form->mnuPlay->Action().trigger();
    expectState(true);
    Form->mnuStop->Action().trigger();
    expectState(false);
}

} // namespace
