// The main window's settings store: loaded from the current user's registry when the window
// is created, saved there at every close request. The value names and defaults live here
// alone. On POSIX systems SIGTERM, SIGHUP and SIGINT become a close request too, so a
// desktop or terminal that ends the program without a session manager still has it save;
// a second one, while the first one's close has not come through, ends the program.

#include "CadentixMain.h"

#include "Application.h"
#include "Exception.h"
#include "QuietStdio.h"
#include "RadioGroup.h"
#include "RegIniFile.h"
#include "RegistryException.h"
#include "TrackBar.h"

#ifndef _WIN32
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <exception>
#include <functional>
#include <set>

namespace {

constexpr const char* StoreKey = "Software\\Vorna\\Cadentix";
constexpr const char* Section = "config";

constexpr const char* LeftName = "xpos";
constexpr const char* TopName = "ypos";
constexpr const char* TempoName = "tempo";
constexpr const char* PriorityName = "Interval";
constexpr const char* HakuName = "haku";

constexpr int DefaultLeft = 0;
constexpr int DefaultTop = 0;
constexpr int DefaultTempo = 120;
constexpr int DefaultPriorityPosition = 1;
constexpr int DefaultHaku = 3;

// Slot i is kept as the value "Sound" + i; its default file is "Sound" + (i + 1) + ".wav".
std::string SoundValueName(std::size_t Slot)
{
    return "Sound" + std::to_string(Slot);
}

std::string DefaultSoundName(std::size_t Slot)
{
    return "Sound" + std::to_string(Slot + 1) + ".wav";
}

// What the registry must tell the user (a damaged store set aside) goes to the error box.
void ShowRegistryNotices()
{
    TRegistryHive::SetOnNotice([](const std::string& Message) {
        if (Application)
            Application->ShowException(Exception(Message));
        else
            SayOnStandardError("cadentix: " + Message);
    });
}

// The store's failures also go to standard error with the file and the system's reason: a
// window closed by a signal may have no one in front of its error box.
void ReportStoreFailure(const char* What, TRegistry& Store)
{
    SayOnStandardError(std::string("cadentix: the settings ") + What + " " + Store.Hive().Location() + ": "
        + Store.Hive().LastError());
}

#ifndef _WIN32
// Written by the signal handler, read by the GUI thread.
int CloseSignalPipe[2] = {-1, -1};
// Set by a signal, cleared by a save that lets the window close.
volatile std::sig_atomic_t CloseSignalPending = 0;

// Runs in signal context: wakes the GUI thread, or ends the program when an earlier signal's
// close is still waiting (a save that failed, a window not shown yet, a GUI that is stuck).
void OnCloseSignal(int Signal)
{
    if (CloseSignalPending) {
        std::signal(Signal, SIG_DFL);
        std::raise(Signal);
        return;
    }
    CloseSignalPending = 1;
    const int SavedErrno = errno;
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = write(CloseSignalPipe[1], &Byte, 1);
    errno = SavedErrno;
}

bool OpenCloseSignalPipe()
{
    if (CloseSignalPipe[0] >= 0)
        return true;
    if (pipe(CloseSignalPipe) != 0)
        return false;
    for (const int End : CloseSignalPipe) {
        fcntl(End, F_SETFD, FD_CLOEXEC);
        fcntl(End, F_SETFL, fcntl(End, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction Action {};
    Action.sa_handler = OnCloseSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(Signal, &Action, nullptr);
    return true;
}

// A signal asks Form to close, as its close box does, from the GUI thread's event loop.
void CloseOnSignals(TCadentixMainForm& Form)
{
    if (!OpenCloseSignalPipe())
        return;
    auto* Notifier = new QSocketNotifier(CloseSignalPipe[0], QSocketNotifier::Read, &Form);
    QObject::connect(Notifier, &QSocketNotifier::activated, &Form, [&Form] {
        char Bytes[64];
        while (read(CloseSignalPipe[0], Bytes, sizeof Bytes) > 0) {
        }
        if (!Form.close() && Form.HasBeenShown())
            SayOnStandardError("cadentix: the window stays open; a second signal ends the program without saving");
    });
}
#endif

std::string TextOf(const std::vector<std::pair<std::string, std::string>>& Texts, const std::string& Name)
{
    for (const auto& [Each, Text] : Texts)
        if (Each == Name)
            return Text;
    return {};
}

// Runs one step of the load, keeping the first error to report once every step has run and
// the name of a value that could not be read at all.
void LoadStep(std::exception_ptr& FirstError, std::set<std::string>& Unread, const std::string& Name,
    const std::function<void()>& Step)
{
    try {
        Step();
    } catch (const ERegistryException& Failure) {
        if (Failure.Unread())
            Unread.insert(Name);
        if (!FirstError)
            FirstError = std::current_exception();
    } catch (...) {
        if (!FirstError)
            FirstError = std::current_exception();
    }
}

// The first error of the load, with what becomes of the values that could not be read.
[[noreturn]] void ThrowLoadError(const std::exception_ptr& FirstError, bool SomeUnread)
{
    if (!SomeUnread)
        std::rethrow_exception(FirstError);
    try {
        std::rethrow_exception(FirstError);
    } catch (const std::exception& First) {
        throw ERegistryException(std::string(First.what())
            + "\n読み込めなかった設定は今回だけ初期値になりますが、変更しないかぎり、"
              "保存されている設定は閉じるときにも書き換えません。");
    }
}

} // namespace

void TCadentixMainForm::FormCreate(TObject*)
{
    ShowRegistryNotices();
#ifndef _WIN32
    CloseOnSignals(*this);
#endif
    // A value that cannot be read (one of the wrong type) keeps its design value and the others
    // still load: ending the load there would leave the rest at their design values, which the
    // next close would save over the user's settings. One that could not be read at all (another
    // program held the store past the wait) is not saved over unless the user changes it. The
    // first error is reported at the end.
    TRegIniFile Ini(StoreKey);
    if (!Ini.HasCurrentKey())
        ReportStoreFailure("cannot be kept in", Ini);
    std::exception_ptr Error;
    FUnreadSettings.clear();
    const auto Load = [&](const std::string& Name, const std::function<void()>& Step) {
        LoadStep(Error, FUnreadSettings, Name, Step);
    };
    Load(LeftName, [&] { SetLeft(Ini.ReadInteger(Section, LeftName, DefaultLeft)); });
    Load(TopName, [&] { SetTop(Ini.ReadInteger(Section, TopName, DefaultTop)); });
    // A window that would open where no part of its title bar is on a screen (a monitor that is
    // gone) could not be reached: it opens at the corner of a first run.
    if (!TitleBarOnScreen(Left(), Top())) {
        SetLeft(DefaultLeft);
        SetTop(DefaultTop);
    }
    Load(TempoName, [&] { trkTempo->SetPosition(Ini.ReadInteger(Section, TempoName, DefaultTempo)); });
    trkTempoChange(this);
    Load(PriorityName, [&] { trkInterval->SetPosition(Ini.ReadInteger(Section, PriorityName, DefaultPriorityPosition)); });
    trkIntervalChange(this);
    Load(HakuName, [&] { grpHaku->SetItemIndex(Ini.ReadInteger(Section, HakuName, DefaultHaku)); });
    for (std::size_t Slot = 0; Slot < FSounds.size(); ++Slot) {
        const std::string Name = SoundValueName(Slot);
        Load(Name, [&] { FSounds[Slot] = Ini.ReadString(Section, Name, DefaultSoundName(Slot)); });
    }
    FLoadedSettings = SettingsToSave();
    if (Error)
        ThrowLoadError(Error, !FUnreadSettings.empty());
}

void TCadentixMainForm::FormCloseQuery(TObject*, bool&)
{
    // Every value at every close, but one the load could not read and the user left alone; an
    // error ends the save there and keeps the window open.
    TRegIniFile Ini(StoreKey);
    try {
        SaveSettings(Ini);
    } catch (const ERegistryException&) {
        ReportStoreFailure("could not be saved to", Ini);
        throw;
    }
#ifndef _WIN32
    CloseSignalPending = 0;
#endif
}

TCadentixMainForm::TSettingTexts TCadentixMainForm::SettingsToSave() const
{
    TSettingTexts Texts {
        {LeftName, std::to_string(Left())},
        {TopName, std::to_string(Top())},
        {HakuName, std::to_string(grpHaku->ItemIndex())},
        {TempoName, std::to_string(FTempo)},
        {PriorityName, std::to_string(trkInterval->Position())},
    };
    for (std::size_t Slot = 0; Slot < FSounds.size(); ++Slot)
        Texts.emplace_back(SoundValueName(Slot), FSounds[Slot]);
    return Texts;
}

bool TCadentixMainForm::KeepsStored(const TSettingTexts& Now, const std::string& Name) const
{
    if (!FUnreadSettings.contains(Name))
        return false;
    const auto Same = [&](const std::string& Of) { return TextOf(Now, Of) == TextOf(FLoadedSettings, Of); };
    // The window's corner is one setting: moved at all, both of its values are the user's.
    if (Name == LeftName || Name == TopName)
        return Same(LeftName) && Same(TopName);
    return Same(Name);
}

void TCadentixMainForm::SaveSettings(TRegIniFile& Ini)
{
    const TSettingTexts Now = SettingsToSave();
    for (const auto& [Name, Text] : Now)
        if (!KeepsStored(Now, Name))
            Ini.WriteString(Section, Name, Text);
}
