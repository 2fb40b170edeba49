/*
 * Builds the main window on the fake clock and works it with real mouse and key events. The
 * constructor registers the recording sound service and the font substitutes before it makes the
 * form, and NewForm wraps the timer's handler so that each tick also leaves an entry in Log and
 * TickTimes.
 */
#include "MainFormFixture.h"

#include "CheckBox.h"
#include "JapaneseFont.h"
#include "SpeedButton.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QTest>

#include <algorithm>

int TRecordingSound::Silences() const
{
    return static_cast<int>(std::count_if(Calls.begin(), Calls.end(), [](const TCall& C) { return C.Silence; }));
}

MainFormTest::MainFormTest() : Harness(StartMs)
{
    SetSoundService(&Sound);
    InstallJapaneseFontSubstitutes(); // as the program entry does
    NewForm();
}

void MainFormTest::NewForm()
{
    delete Form;
    ClearLog();
    Form = new TCadentixMainForm(nullptr, [this](TComponent* Owner) { return Harness.NewTimer(Owner); });
    // The form's own handler is kept and called from the wrapper. Comparing the number of sound
    // calls before and after it tells a tick that played from a silent one.
    const TNotifyEvent tick = Form->Timer1->OnTimer;
    Form->Timer1->OnTimer = [this, tick](TObject* Sender) {
        const std::size_t before = Sound.Calls.size();
        tick(Sender);
        TickTimes.push_back(Harness.Now());
        Log += Sound.Calls.size() > before ? SlotOf(Sound.Calls.back().Name) : '-';
    };
    ShowActive(*Form);
    // Drops the calls made while the form was built and shown, so tests count from zero.
    Sound.Calls.clear();
}

MainFormTest::~MainFormTest()
{
    // The form goes first, while the service, the clock and the logs it uses still exist.
    delete Form;
    SetSoundService(nullptr);
}

void MainFormTest::PressPlay()
{
    PlayedAt = Harness.Now();
    QTest::mouseClick(Form->btnPlay, Qt::LeftButton);
}

void MainFormTest::PressStop()
{
    QTest::mouseClick(Form->btnStop, Qt::LeftButton);
}

void MainFormTest::RunTicks(int Count)
{
    // The interval is read once, before the clock moves: three ticks at 500 ms advance it by 1500
    // ms, even if a tick changes the interval.
    Harness.AdvanceBy(static_cast<std::uint32_t>(Count) * Form->Timer1->Interval());
}

void MainFormTest::Toggle(QWidget* Control)
{
    QTest::mouseClick(Control, Qt::LeftButton, {}, QPoint(6, Control->height() / 2));
}

void MainFormTest::MoveTempo(int Tempo)
{
    // One key press moves one step. Tempo must lie within the slider's range, since the loops end
    // only when the position reaches it.
    while (Form->trkTempo->Position() < Tempo)
        QTest::keyClick(Form->trkTempo, Qt::Key_Right);
    while (Form->trkTempo->Position() > Tempo)
        QTest::keyClick(Form->trkTempo, Qt::Key_Left);
}

void MainFormTest::ClearLog()
{
    Log.clear();
    TickTimes.clear();
}

char MainFormTest::SlotOf(const std::string& Name) const
{
    const auto slot = std::find(Form->FSounds.begin(), Form->FSounds.end(), Name);
    return slot == Form->FSounds.end() ? '?' : static_cast<char>('0' + (slot - Form->FSounds.begin()));
}
