#include "E2eRun.h"

#include "CadentixMain.h"
#include "CheckBox.h"
#include "ClockRate.h"
#include "CpuHogs.h"
#include "MlChkbox.h"
#include "GuiStall.h"
#ifdef CADENTIX_E2E_CAPTURE
#include "MonitorRecorder.h"
#endif
#include "ProbeClock.h"
#include "ProbeHandOver.h"
#include "RadioButton.h"
#include "RecordingOutput.h"
#include "ServerClients.h"
#include "SoundEngine.h"
#include "SpeedButton.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
constexpr int SettleMs = 2000;

// The window asks itself to close on these signals; the benchmark ends on them instead, so that
// its CPU hogs end with it.
void EndOnSignals()
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_DFL);
}

TMonoNs ProcessCpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<TMonoNs>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Time a thread of this process has run, from the scheduler's own count (ns).
TMonoNs ThreadCpu(pid_t Tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(Tid) + "/schedstat");
    TMonoNs ns = 0;
    stat >> ns;
    return ns;
}

// Context switches of all the process's threads so far: each is a wake-up or a preemption.
long long ContextSwitches()
{
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

std::vector<std::filesystem::path> SoundFiles(const std::filesystem::path& Dir)
{
    return {Dir / "Sound1.wav", Dir / "Sound2.wav", Dir / "Sound3.wav", Dir / "Sound4.wav"};
}

// The program's sound engine on a recording output (or, without one, on the output CADENTIX_AUDIO
// names, as the program opens it), found by PlaySoundA for as long as it lives.
class TRecordingEngine {
public:
    TRecordingEngine(const std::filesystem::path& SoundDir, std::shared_ptr<TRecording> Into)
        : FEngine(Config(SoundDir, std::move(Into))), FTap(FEngine)
    {
        FEngine.WaitIdle();
        SetSoundService(&FTap);
    }
    ~TRecordingEngine() { SetSoundService(nullptr); }

    TSoundEngine& Engine() { return FEngine; }
    TTapService& Tap() { return FTap; }

private:
    static TSoundEngineConfig Config(const std::filesystem::path& SoundDir, std::shared_ptr<TRecording> Into)
    {
        TSoundEngineConfig config = TSoundEngineConfig::FromEnvironment();
        if (Into) {
            config.OpenOutput = [Into] { return std::make_unique<TRecordingOutput>(Into); };
            config.RetryFailedOutput = false;
        }
        config.SearchDirs = {SoundDir};
        return config;
    }

    TSoundEngine FEngine;
    TTapService FTap;
};

// The main window as the program makes it, its timer on the probing clock and hand-over.
class TProbedWindow {
public:
    TProbedWindow()
        : FClock(std::make_shared<TProbeClock>()), FHandOver(std::make_shared<TProbeHandOver>(*FClock)),
          FForm(new TCadentixMainForm(nullptr, [this](TComponent* Owner) {
              return new TSuperTimer(Owner, FClock, FHandOver);
          }))
    {
        EndOnSignals();
        FForm->show();
        FForm->activateWindow();
        (void)QTest::qWaitForWindowActive(FForm.get());
    }

    TCadentixMainForm& Form() { return *FForm; }
    const TProbeHandOver& HandOver() const { return *FHandOver; }
    TProbeClock& Clock() { return *FClock; }

    // Ctrl+Right and Ctrl+Left, as the user presses them.
    void PressPlay()
    {
        QTest::keyClick(FForm.get(), Qt::Key_Right, Qt::ControlModifier);
        if (!FForm->Timer1->Enabled())
            QTest::mouseClick(FForm->btnPlay, Qt::LeftButton);
    }
    void PressStop()
    {
        QTest::keyClick(FForm.get(), Qt::Key_Left, Qt::ControlModifier);
        if (FForm->Timer1->Enabled())
            QTest::mouseClick(FForm->btnStop, Qt::LeftButton);
    }

private:
    std::shared_ptr<TProbeClock> FClock;
    std::shared_ptr<TProbeHandOver> FHandOver;
    std::unique_ptr<TCadentixMainForm> FForm;
};

void SetUp(TCadentixMainForm& Form, const TScenario& Scenario)
{
    // Code moves the slider silently, so its handler runs as the settings load runs it.
    Form.trkTempo->SetPosition(Scenario.Tempo);
    Form.trkTempoChange(&Form);
    if (Scenario.Mode == TMode::Eighth)
        Form.chkUse8buhaku->SetChecked(true);
    if (Scenario.Mode == TMode::Swing16) {
        Form.chkSwing->SetChecked(true);
        Form.btn16bu->SetChecked(true);
    }
}

void ProcessEventsFor(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One press of play until the limits, then stop: the run's ticks, calls and figures into Result.
void PlayOnce(TSoundEngine& Engine, TTapService& Tap, TProbedWindow& Window, const TLimits& Limits, bool Record,
              TRunResult& Result)
{
    TCadentixMainForm& form = Window.Form();
#ifdef CADENTIX_E2E_CAPTURE
    std::optional<TMonitorRecorder> recorder;
    if (Record)
        recorder.emplace(Result.Recording);
#else
    (void)Record;
#endif
    QEventLoop loop;
    bool stopping = false;
    TMonoNs wallStart = 0, cpuStart = 0, workerCpu = 0;
    auto& calls = Tap.Calls;
    calls.clear();
    const TMonoNs workerBefore = ThreadCpu(Window.HandOver().WorkerTid());
    auto stop = [&] {
        Result.Seconds = static_cast<double>(MonoNow() - wallStart) / 1e9;
        Result.CpuPerSecond = static_cast<double>(ProcessCpuNow() - cpuStart) / 1e9 / Result.Seconds;
        workerCpu = ThreadCpu(Window.HandOver().WorkerTid()) - workerBefore;
        Result.ClockPpm = (SystemClockRate()->Rate() - 1) * 1e6;
        Window.PressStop();
        Result.Stopped = MonoNow();
        // Until the last click has been heard (an output's delay grows by its margin at most).
        const TMonoNs heard = Engine.OutputDelay() + 300'000'000;
        Result.Heard = Result.Stopped + heard;
        QTimer::singleShot(static_cast<int>(heard / 1'000'000), &loop, &QEventLoop::quit);
    };
    const TNotifyEvent tick = form.Timer1->OnTimer;
    form.Timer1->OnTimer = [&](TObject* Sender) {
        TTickRecord record;
        record.Delivered = MonoNow();
        record.Fired = Window.HandOver().Fired();
        record.Firing = form.Timer1->FiringTime();
        // Mapped while the clock still holds that stretch of its timeline exactly.
        record.Reading = Window.Clock().ReadingAt(record.Firing);
        if (!Result.Ticks.empty())
            record.Deadline = Window.Clock().BoundaryOf(Result.Ticks.back().Reading + form.Timer1->Interval());
        const std::size_t before = calls.size();
        tick(Sender);
        record.Returned = MonoNow();
        if (calls.size() > before)
            record.Call = static_cast<int>(before);
        Result.Ticks.push_back(record);
        const bool enough = static_cast<int>(calls.size()) >= Limits.Clicks
            || static_cast<double>(MonoNow() - wallStart) / 1e9 >= Limits.Seconds;
        if (enough && !stopping) {
            stopping = true;
            QTimer::singleShot(0, &loop, stop);
        }
    };
    wallStart = MonoNow();
    cpuStart = ProcessCpuNow();
    Result.Pressed = wallStart;
    Window.PressPlay();
    Result.Interval = form.Timer1->Interval();
    loop.exec();
    form.Timer1->OnTimer = tick;
    Result.WorkerPerSecond = static_cast<double>(workerCpu) / 1e9 / Result.Seconds;
    Result.Calls = calls;
    // The delay this run played with: an output may set it anew as a run begins.
    Result.Delay = Engine.OutputDelay();
    Result.OutputName = Engine.OutputName();
    Result.OutputDetails = Engine.OutputDetails();
#ifdef CADENTIX_E2E_CAPTURE
    if (recorder)
        recorder->Stop();
#endif
}

} // namespace

TE2eRun::TE2eRun(std::filesystem::path SoundDir, int BlockFrames, bool RealTimeOutput)
    : FSoundDir(std::move(SoundDir)), FBlockFrames(BlockFrames), FRealTimeOutput(RealTimeOutput),
      FFinder(SoundFiles(FSoundDir))
{
}

std::vector<TRunResult> TE2eRun::Run(const TScenario& Scenario, TCondition Condition, const TLimits& Limits,
                                     const std::vector<double>& Stops)
{
    std::vector<TRunResult> results(Stops.size() + 1);
    const bool throughout = FCapture && FRecordThroughout;
    double seconds = Limits.Seconds + 5;
    for (const double stop : Stops)
        seconds += throughout ? Limits.Seconds + stop + 1 : 0;
    // A recorded monitor holds no device block: its frames are stamped when they were rendered.
    auto recording = [&] {
        auto tape = std::make_shared<TRecording>(Rate, Channels, FCapture ? 0 : FBlockFrames,
                                                 static_cast<std::int64_t>((seconds + SettleMs / 1000.0) * Rate));
        tape->RealTime = FRealTimeOutput;
        return tape;
    };
    const std::shared_ptr<TRecording> tape = recording();
    {
        TRecordingEngine engine(FSoundDir, FDeviceOutput ? nullptr : tape);
        TProbedWindow window;
        SetUp(window.Form(), Scenario);
#ifdef CADENTIX_E2E_CAPTURE
        std::optional<TMonitorRecorder> recorder;
        if (throughout)
            recorder.emplace(tape);
#endif

        std::unique_ptr<TCpuHogs> hogs;
        std::unique_ptr<TGuiStall> stall;
        if (Condition == TCondition::LoadedCores)
            hogs = std::make_unique<TCpuHogs>(static_cast<int>(std::thread::hardware_concurrency()));
        if (Condition == TCondition::BusyGui)
            stall = std::make_unique<TGuiStall>(20, 100'000'000 + 3'000'000 / 7);
        std::unique_ptr<TServerClients> clients;
        if (Condition == TCondition::Clients)
            clients = std::make_unique<TServerClients>();
        // The program's stream runs from its start; its frame clock has settled long before a
        // user presses play.
        ProcessEventsFor(SettleMs);
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i > 0) {
                const TMonoNs until = results[i - 1].Stopped + static_cast<TMonoNs>(Stops[i - 1] * 1e9);
                ProcessEventsFor(static_cast<int>(std::max<TMonoNs>(0, until - MonoNow()) / 1'000'000));
            }
            const TMonoNs stallCpu = stall ? stall->CpuTime() : 0;
            const int stalls = stall ? stall->Count() : 0;
            results[i].Recording = FCapture && !throughout ? recording() : tape;
            PlayOnce(engine.Engine(), engine.Tap(), window, Limits, FCapture && !throughout, results[i]);
            if (stall) {
                results[i].StallPerSecond = static_cast<double>(stall->CpuTime() - stallCpu) / 1e9 / results[i].Seconds;
                results[i].Stalls = stall->Count() - stalls;
            }
            results[i].Hogs = hogs ? static_cast<int>(std::thread::hardware_concurrency()) : 0;
            results[i].ClientsAttached = clients ? clients->Attached() : 0;
        }
#ifdef CADENTIX_E2E_CAPTURE
        if (recorder)
            recorder->Stop();
#endif
    }
    std::vector<TOnsetFinder::TOnset> onsets;
    for (std::size_t i = 0; i < results.size(); ++i) {
        TRunResult& result = results[i];
        const TRecording& heard = *result.Recording;
        result.OutputRealTime = tape->GotRealTime;
        if (i == 0 || result.Recording != results[i - 1].Recording)
            onsets = FFinder.Find(heard.Samples.data(), heard.Frames.load(), heard.Channels);
        // The play's own onsets: those heard from its press until its last click was heard.
        for (const TOnsetFinder::TOnset& onset : onsets) {
            const TMonoNs at = heard.FrameTime(onset.Frame);
            if (at >= result.Pressed && at < result.Heard)
                result.Onsets.push_back(onset);
        }
    }
    return results;
}

TE2eRun::TStoppedCpu TE2eRun::StoppedCpu(double Seconds)
{
    auto tape = std::make_shared<TRecording>(Rate, Channels, FBlockFrames, Rate);
    tape->RealTime = FRealTimeOutput;
    TRecordingEngine engine(FSoundDir, FDeviceOutput ? nullptr : tape);
    TProbedWindow window;
    // A real output may idle its stream only some seconds after the last sound.
    ProcessEventsFor(FDeviceOutput ? 4000 : 500);
    const TMonoNs wallStart = MonoNow();
    const TMonoNs cpuStart = ProcessCpuNow();
    const TMonoNs outputStart = ThreadCpu(tape->ThreadId);
    const long long switchesStart = ContextSwitches();
    ProcessEventsFor(static_cast<int>(Seconds * 1000));
    const auto wall = static_cast<double>(MonoNow() - wallStart);
    const double output = FDeviceOutput ? 0 : static_cast<double>(ThreadCpu(tape->ThreadId) - outputStart) / wall;
    return {static_cast<double>(ProcessCpuNow() - cpuStart) / wall, output,
            static_cast<double>(ContextSwitches() - switchesStart) / (wall / 1e9)};
}
