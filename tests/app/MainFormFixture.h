#pragma once
// The main window on a fake clock, with a sound service that records instead of playing.
// Every tick of Timer1 is logged as the slot it played ("0".."3") or "-" for a silent one.

#include "CadentixMain.h"
#include "SoundService.h"
#include "TestApplication.h"
#include "TimerHarness.h"

#include <string>
#include <vector>

class TRecordingSound final : public TSoundService {
public:
    struct TCall {
        std::string Name; // empty for a silence
        TMonoNs When;
        bool Silence;
    };
    void Play(std::string_view Name, TMonoNs When) override { Calls.push_back({std::string(Name), When, false}); }
    void Silence(TMonoNs When) override { Calls.push_back({{}, When, true}); }
    int Silences() const;
    std::vector<TCall> Calls;
};

class MainFormTest : public TGuiTest {
protected:
    static constexpr std::uint32_t StartMs = 10'000;

    MainFormTest();
    ~MainFormTest() override;

    // Replaces the window by a new one, shown as at start-up; the clock goes on.
    void NewForm();
    // Presses the play button as the user does, and notes when (PlayedAt).
    void PressPlay();
    void PressStop();
    // Lets Count intervals of the current length pass.
    void RunTicks(int Count);
    // A user's click in the middle of a check box or radio button.
    void Toggle(QWidget* Control);
    // Sets the tempo slider as the user would move it, firing its change event.
    void MoveTempo(int Tempo);

    TTimerHarness Harness;
    TRecordingSound Sound;
    TCadentixMainForm* Form = nullptr;
    std::uint32_t PlayedAt = 0;
    // One character per tick since the last ClearLog.
    std::string Log;
    // The fake-clock reading of each tick.
    std::vector<std::uint32_t> TickTimes;
    void ClearLog();

private:
    char SlotOf(const std::string& Name) const;
};
