// The settings store: what the main window loads from the registry at creation and saves
// at every close request, with the store's failures and the signals that ask for a close.
// The tests look into the store file itself, so they run where the hive is one.

#ifndef _WIN32

#include "MainFormFixture.h"

#include "Edit.h"
#include "RadioGroup.h"
#include "RegIniFile.h"
#include "SqliteHive.h"
#include "StoreLockHolder.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr const char* Config = "Software\\Vorna\\Cadentix\\config";

std::vector<std::uint8_t> TextBytes(const std::string& Text)
{
    std::vector<std::uint8_t> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Data;
}

// Points the store at Path while it lives.
class TStoreAt {
public:
    explicit TStoreAt(const std::string& Path) : FSaved(std::getenv("CADENTIX_REGISTRY"))
    {
        setenv("CADENTIX_REGISTRY", Path.c_str(), 1);
    }
    ~TStoreAt() { setenv("CADENTIX_REGISTRY", FSaved.c_str(), 1); }
    TStoreAt(const TStoreAt&) = delete;
    TStoreAt& operator=(const TStoreAt&) = delete;

private:
    std::string FSaved;
};

class SettingsStoreTest : public MainFormTest {
protected:
    SettingsStoreTest()
    {
        delete Form;
        Form = nullptr;
        Restore(StorePath());
        fs::remove(StorePath());
    }

    ~SettingsStoreTest() override { Restore(StorePath()); }

    static std::string StorePath() { return std::getenv("CADENTIX_REGISTRY"); }

    void Store(const std::string& Name, const std::string& Text) { Store(Name, TRegDataType::rdString, TextBytes(Text)); }

    void Store(const std::string& Name, TRegDataType Type, std::vector<std::uint8_t> Data)
    {
        TSqliteHive Hive(StorePath());
        ASSERT_TRUE(Hive.CreateKey(Config));
        ASSERT_EQ(Hive.WriteValue(Config, Name, TRegValue {Type, std::move(Data)}), TRegStatus::rsOk);
    }

    // The stored value's text; "<missing>" or "<type N>" for none or one not text.
    std::string Stored(const std::string& Name)
    {
        TSqliteHive Hive(StorePath());
        TRegValue Value;
        if (Hive.ReadValue(Config, Name, Value) != TRegStatus::rsOk)
            return "<missing>";
        if (Value.Type != TRegDataType::rdString || Value.Data.empty() || Value.Data.back() != 0)
            return "<type " + std::to_string(static_cast<int>(Value.Type)) + ">";
        return std::string(Value.Data.begin(), Value.Data.end() - 1);
    }

    std::vector<std::string> StoredNames()
    {
        std::vector<std::string> Names;
        TSqliteHive(StorePath()).ValueNames(Config, Names);
        return Names;
    }

    // Runs SQL on the store file itself, as a fault injector.
    void OnStore(const char* Sql)
    {
        sqlite3* Db = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &Db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
        sqlite3_close(Db);
    }

    // Asks the window to close as its close box does; true when it closed.
    bool RequestClose() { return Form->close(); }

    // Creates the window anew and returns the messages its creation showed.
    std::vector<std::string> Create()
    {
        const std::size_t Before = ShownErrors().size();
        NewForm();
        return ErrorsSince(Before);
    }

    std::vector<std::string> ErrorsSince(std::size_t Before)
    {
        std::vector<std::string> Messages;
        for (std::size_t At = Before; At < ShownErrors().size(); ++At)
            Messages.push_back(ShownErrors()[At].Text.toStdString());
        return Messages;
    }

    // The immutable attribute holds even against root, so the store is really read-only.
    static bool SetImmutable([[maybe_unused]] const std::string& Path, [[maybe_unused]] bool On)
    {
#ifndef __linux__
        return false;
#else
        const int File = open(Path.c_str(), O_RDONLY);
        if (File < 0)
            return false;
        int Flags = 0;
        bool Done = ioctl(File, FS_IOC_GETFLAGS, &Flags) == 0;
        Flags = On ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
        Done = Done && ioctl(File, FS_IOC_SETFLAGS, &Flags) == 0;
        close(File);
        return Done;
#endif
    }

    static void Restore(const std::string& Path)
    {
        if (fs::exists(Path))
            SetImmutable(Path, false);
    }

    void ExpectDefaults()
    {
        EXPECT_EQ(Form->Left(), 0);
        EXPECT_EQ(Form->Top(), 0);
        EXPECT_EQ(Form->trkTempo->Position(), 120);
        EXPECT_EQ(Form->edtTempo->Text(), "120");
        EXPECT_EQ(Form->trkInterval->Position(), 1);
        EXPECT_EQ(Form->Timer1->ThreadPriority(), tpHighest);
        EXPECT_EQ(Form->grpHaku->ItemIndex(), 3);
        EXPECT_EQ(Form->FSounds, (std::array<std::string, 4> {"Sound1.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"}));
    }
};

TEST_F(SettingsStoreTest, TheFirstRunGivesEveryDefaultAndMakesTheKey)
{
    ASSERT_NE(StorePath().find("cadentix-test-registry."), std::string::npos) << "not a test's own store";
    EXPECT_TRUE(Create().empty());
    ExpectDefaults();
    TSqliteHive Hive(StorePath());
    EXPECT_TRUE(Hive.CanOpen("Software\\Vorna\\Cadentix", TRegAccess::raRead));
    EXPECT_FALSE(Hive.CanOpen(Config, TRegAccess::raRead));
}

TEST_F(SettingsStoreTest, StoredTextsLoadThroughTheControls)
{
    const struct {
        const char* Name;
        const char* Text;
        int Loaded;
    } Cases[] = {
        {"tempo", "300", 280}, {"tempo", "0", 1}, {"tempo", "-5", 1}, {"tempo", "0x78", 120}, {"tempo", "$78", 120},
        {"tempo", " 90", 90}, {"tempo", "90 ", 120}, {"tempo", "9a", 120}, {"tempo", "", 120},
        {"tempo", "4294967386", 120}, {"tempo", "200", 200},
        {"Interval", "9", 5}, {"Interval", "0", 1}, {"Interval", "3", 3}, {"Interval", "x", 1},
        {"haku", "9", 4}, {"haku", "-5", -1}, {"haku", "2", 2}, {"haku", "0X1", 1}, {"haku", " ", 3},
        {"xpos", "50", 50}, {"ypos", "150", 150},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Name) + " \"" + Case.Text + "\"");
        fs::remove(StorePath());
        Store(Case.Name, Case.Text);
        EXPECT_TRUE(Create().empty());
        const std::string Name = Case.Name;
        const int Loaded = Name == "tempo" ? Form->trkTempo->Position()
            : Name == "Interval"           ? Form->trkInterval->Position()
            : Name == "haku"               ? Form->grpHaku->ItemIndex()
            : Name == "xpos"               ? Form->Left()
                                           : Form->Top();
        EXPECT_EQ(Loaded, Case.Loaded);
    }
}

TEST_F(SettingsStoreTest, LoadedValuesReachTheScheduler)
{
    Store("tempo", "90");
    Store("Interval", "5");
    Store("haku", "-5");
    Store("Sound2", "");
    Store("Sound0", "/home/me/クリック.wav");
    Create();
    EXPECT_EQ(Form->edtTempo->Text(), "90");
    EXPECT_EQ(Form->Timer1->ThreadPriority(), tpLowest);
    EXPECT_EQ(Form->grpHaku->ItemIndex(), -1);
    EXPECT_EQ(Form->FSounds, (std::array<std::string, 4> {"/home/me/クリック.wav", "Sound2.wav", "", "Sound4.wav"}));
    PressPlay();
    RunTicks(4);
    // No bar length: no accents, every beat the ordinary sound.
    EXPECT_EQ(Log, "1111");
}

// The user's other settings survive a value of the wrong type, also through the next save.
TEST_F(SettingsStoreTest, AValueOfTheWrongTypeKeepsItsDesignValueAndTheRestStillLoad)
{
    Store("xpos", "50");
    Store("ypos", "60");
    Store("tempo", TRegDataType::rdInteger, {90, 0, 0, 0});
    Store("Interval", "3");
    Store("haku", "1");
    Store("Sound0", "a.wav");
    Store("Sound2", TRegDataType::rdBinary, {'c', '.', 'w', 'a', 'v'});
    Store("Sound3", "d.wav");
    EXPECT_EQ(Create(), std::vector<std::string> {"'tempo' のﾃﾞｰﾀ型が不正です"});
    EXPECT_EQ(Form->Left(), 50);
    EXPECT_EQ(Form->Top(), 60);
    EXPECT_EQ(Form->trkTempo->Position(), 144);
    EXPECT_EQ(Form->edtTempo->Text(), "144");
    EXPECT_EQ(Form->Timer1->ThreadPriority(), tpNormal);
    EXPECT_EQ(Form->grpHaku->ItemIndex(), 1);
    EXPECT_EQ(Form->FSounds, (std::array<std::string, 4> {"a.wav", "Sound2.wav", "", "d.wav"}));

    // Closed before the window was ever shown, the tempo the slider shows is what is saved.
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(Stored("tempo"), "144");
    EXPECT_EQ(Stored("haku"), "1");
    EXPECT_EQ(Stored("Sound0"), "a.wav");
    EXPECT_EQ(Stored("Sound2"), "");
    EXPECT_EQ(Stored("Sound3"), "d.wav");
}

TEST_F(SettingsStoreTest, EveryCloseWritesAllNineValuesAsText)
{
    Store("tempo", "300");
    Store("haku", "-5");
    Store("xpos", "40");
    Store("Sound1", "b.wav");
    Create();
    ASSERT_TRUE(RequestClose());
    const std::vector<std::pair<std::string, std::string>> Expected {
        {"xpos", "40"}, {"ypos", "0"}, {"haku", "-1"}, {"tempo", "280"}, {"Interval", "1"},
        {"Sound0", "Sound1.wav"}, {"Sound1", "b.wav"}, {"Sound2", "Sound3.wav"}, {"Sound3", "Sound4.wav"},
    };
    for (const auto& [Name, Text] : Expected)
        EXPECT_EQ(Stored(Name), Text) << Name;

    // Nothing changed, and still every value is written again.
    fs::remove(StorePath());
    Create();
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(StoredNames(), (std::vector<std::string> {"xpos", "ypos", "haku", "tempo", "Interval", "Sound0",
                                 "Sound1", "Sound2", "Sound3"}));
    EXPECT_EQ(Stored("Sound1"), "Sound2.wav");
}

// A window that would open where no part of its title bar is on a screen (offscreen: one of
// 800 x 600) could not be reached: it opens at the corner of a first run. The tests on a real
// X server try more places.
TEST_F(SettingsStoreTest, APositionWithTheTitleBarOnNoScreenOpensAtTheDefaultCorner)
{
    Store("xpos", "-2000");
    Store("ypos", "-50");
    Create();
    EXPECT_EQ(Form->Left(), 0);
    EXPECT_EQ(Form->Top(), 0);
    EXPECT_TRUE(RequestClose());
    EXPECT_EQ(Stored("xpos"), "0");
    EXPECT_EQ(Stored("ypos"), "0");
}

TEST_F(SettingsStoreTest, SettingsSurviveARestart)
{
    Create();
    MoveTempo(133);
    Form->grpHaku->SetItemIndex(4);
    Form->trkInterval->SetPosition(4);
    Form->FSounds[3] = "swing high.wav";
    Form->move(321, 123);
    const int Left = Form->Left();
    const int Top = Form->Top();
    ASSERT_TRUE(RequestClose());
    Create();
    EXPECT_EQ(Form->Left(), Left);
    EXPECT_EQ(Form->Top(), Top);
    EXPECT_EQ(Form->trkTempo->Position(), 133);
    EXPECT_EQ(Form->grpHaku->ItemIndex(), 4);
    EXPECT_EQ(Form->trkInterval->Position(), 4);
    EXPECT_EQ(Form->FSounds[3], "swing high.wav");
}

TEST_F(SettingsStoreTest, ASaveFailingMidwayKeepsTheWindowOpenAndIsTriedAgain)
{
    Create();
    MoveTempo(100);
    OnStore("CREATE TRIGGER refuse_tempo BEFORE INSERT ON vals WHEN NEW.name = 'tempo' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    const std::size_t Before = ShownErrors().size();
    EXPECT_FALSE(RequestClose());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(ErrorsSince(Before), std::vector<std::string> {"'tempo' の設定に失敗しました"});
    EXPECT_EQ(StoredNames(), (std::vector<std::string> {"xpos", "ypos", "haku"}));

    OnStore("DROP TRIGGER refuse_tempo");
    EXPECT_TRUE(RequestClose());
    EXPECT_EQ(Stored("tempo"), "100");
    EXPECT_EQ(StoredNames().size(), 9u);
}

// Another program inside a write of the store file (cadentix-reg importing, say): the window
// still opens with the settings, since loading writes nothing; a close waits briefly, then
// stays open and says who holds the file.
TEST_F(SettingsStoreTest, AStoreLockedByAnotherProgramLoadsAndItsSaveSaysWhoHoldsIt)
{
    Store("tempo", "90");
    sqlite3* Other = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &Other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(Create().empty());
    EXPECT_EQ(Form->trkTempo->Position(), 90);

    const std::size_t Before = ShownErrors().size();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RequestClose());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Form->isVisible());
    const auto Shown = ErrorsSince(Before);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_NE(Shown[0].find("別のプログラムが開いてロックしている"), std::string::npos) << Shown[0];

    sqlite3_exec(Other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(Other);
    EXPECT_TRUE(RequestClose());
    EXPECT_EQ(Stored("tempo"), "90");
}

// Another program committing (a lock that keeps readers out too) for longer than the wait
// while the window loads: it starts on its design values and says so. A close once the store
// is free saves what the user changed, the window's corner as one setting, and leaves every
// other stored value as it was.
TEST_F(SettingsStoreTest, SettingsUnreadBehindAnotherProgramsLockAreNotSavedOverAtClose)
{
    const std::vector<std::pair<std::string, std::string>> Users {
        {"xpos", "50"}, {"ypos", "60"}, {"haku", "1"}, {"tempo", "90"}, {"Interval", "3"},
        {"Sound0", "a.wav"}, {"Sound1", "b.wav"}, {"Sound2", "c.wav"}, {"Sound3", "d.wav"},
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        std::vector<std::pair<std::string, std::string>> Saved;
    };
    const std::vector<TCase> Cases {
        {"nothing changed", [] {}, {}},
        {"tempo, one sound and the corner's left edge",
            [this] {
                MoveTempo(100);
                Form->FSounds[2] = "chosen.wav";
                Form->SetLeft(Form->Left() + 30);
            },
            {{"tempo", "100"}, {"Sound2", "chosen.wav"}, {"xpos", "236"}, {"ypos", "87"}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        for (const auto& [Name, Text] : Users)
            Store(Name, Text);
        {
            const TLockHolder Committing(StorePath(), "BEGIN EXCLUSIVE");
            testing::internal::CaptureStderr();
            const auto Shown = Create();
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(Shown.size(), 1u);
            for (const char* Said : {"'xpos' の取得に失敗しました", "別のプログラムが開いてロックしている",
                     "保存されている設定は閉じるときにも書き換えません"})
                EXPECT_NE(Shown[0].find(Said), std::string::npos) << Shown[0];
        }
        EXPECT_EQ(Form->Left(), 206);
        EXPECT_EQ(Form->trkTempo->Position(), 144);
        EXPECT_EQ(Form->FSounds, (std::array<std::string, 4> {}));
        Case.Change();
        ASSERT_TRUE(RequestClose());
        for (auto [Name, Text] : Users) {
            for (const auto& [Changed, Now] : Case.Saved)
                if (Changed == Name)
                    Text = Now;
            EXPECT_EQ(Stored(Name), Text) << Name;
        }
        // The next start reads them all, and its close saves every value again.
        Create();
        EXPECT_EQ(Form->trkInterval->Position(), 3);
        MoveTempo(101);
        ASSERT_TRUE(RequestClose());
        EXPECT_EQ(Stored("tempo"), "101");
    }
}

// The program runs on its defaults and says so, with the file and the system's reason; every
// close fails its save and keeps the window open.
TEST_F(SettingsStoreTest, AStoreThatCannotBeUsedGivesDefaultsKeepsTheWindowOpenAndSaysWhy)
{
    const std::string Folder = StorePath() + ".folder";
    fs::create_directory(Folder);
    const TStoreAt Unusable(Folder);
    const std::string Reason = std::strerror(EISDIR);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Create().empty());
    std::string Said = testing::internal::GetCapturedStderr();
    ExpectDefaults();
    EXPECT_NE(Said.find("cannot be kept in " + Folder), std::string::npos) << Said;
    EXPECT_NE(Said.find(Reason), std::string::npos) << Said;

    const std::size_t Before = ShownErrors().size();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RequestClose());
    Said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ErrorsSince(Before), std::vector<std::string> {"ｷｰ config の作成に失敗しました"});
    EXPECT_NE(Said.find("could not be saved to " + Folder), std::string::npos) << Said;
    EXPECT_NE(Said.find(Reason), std::string::npos) << Said;
    fs::remove(Folder);
}

TEST_F(SettingsStoreTest, MissingFoldersAboveTheStoreAreMadeForTheUserAlone)
{
    const fs::path Top = StorePath() + ".missing";
    const fs::path File = Top / "deeper" / "registry.db";
    {
        const TStoreAt Deeper(File.string());
        Create();
        MoveTempo(99);
        EXPECT_TRUE(RequestClose());
        EXPECT_EQ(Stored("tempo"), "99");
    }
    for (const fs::path& Folder : {Top, Top / "deeper"})
        EXPECT_EQ(fs::status(Folder).permissions() & fs::perms::all, fs::perms::owner_all) << Folder;
    fs::remove_all(Top);
}

TEST_F(SettingsStoreTest, AReadOnlyStoreLoadsButCannotSave)
{
    Store("tempo", "90");
    Store("Sound3", "d.wav");
    if (!SetImmutable(StorePath(), true))
        GTEST_SKIP() << "the file system cannot make the store immutable";
    EXPECT_TRUE(Create().empty());
    EXPECT_EQ(Form->trkTempo->Position(), 90);
    EXPECT_EQ(Form->FSounds[3], "d.wav");
    const std::size_t Before = ShownErrors().size();
    EXPECT_FALSE(RequestClose());
    EXPECT_EQ(ErrorsSince(Before), std::vector<std::string> {"ｷｰ config の作成に失敗しました"});
    SetImmutable(StorePath(), false);
    EXPECT_TRUE(RequestClose());
}

TEST_F(SettingsStoreTest, ADamagedStoreIsReportedOnceAndStartsFresh)
{
    std::ofstream(StorePath(), std::ios::binary) << "xpos=206\n";
    const std::vector<std::string> Messages = Create();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find(StorePath()), std::string::npos) << Messages[0];
    ExpectDefaults();
    EXPECT_TRUE(RequestClose());
    EXPECT_TRUE(Create().empty());
    EXPECT_EQ(Stored("tempo"), "120");
}

TEST_F(SettingsStoreTest, TerminatingSignalsCloseTheWindowAndSave)
{
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(Signal);
        fs::remove(StorePath());
        Create();
        MoveTempo(150 + Signal);
        std::raise(Signal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 2000));
        EXPECT_EQ(Stored("tempo"), std::to_string(150 + Signal));
    }
}

// A signal while the start-up error box is open: the window is shown all the same, and then
// the close is carried out, saving what it shows.
TEST_F(SettingsStoreTest, ACloseAskedBeforeTheWindowIsShownIsCarriedOutWhenItIs)
{
    delete Form;
    Store("tempo", TRegDataType::rdInteger, {90, 0, 0, 0});
    Form = new TCadentixMainForm(nullptr, [this](TComponent* Owner) { return Harness.NewTimer(Owner); });
    std::raise(SIGTERM);
    QTest::qWait(200);
    EXPECT_EQ(Stored("tempo"), "<type 4>") << "nothing is saved for a window never shown";

    Form->show();
    EXPECT_TRUE(Form->HasBeenShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 2000));
    EXPECT_EQ(Stored("tempo"), "144");
}

// The real program, whose every save fails: the first signal is a close request that the
// failed save refuses; the second ends the program.
TEST_F(SettingsStoreTest, ASecondSignalEndsTheProgramWhenTheFirstOnesCloseFailed)
{
    const std::string Folder = StorePath() + ".folder";
    fs::create_directory(Folder);
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(Signal);
        QProcess Program;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("CADENTIX_REGISTRY", QString::fromStdString(Folder));
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        Environment.insert("CADENTIX_AUDIO", "null");
        Program.setProcessEnvironment(Environment);
        Program.start(CADENTIX_APP, {});
        ASSERT_TRUE(Program.waitForStarted());
        std::string Said;
        const auto SaysAtLast = [&](const std::string& Text) {
            return QTest::qWaitFor([&] {
                Said += Program.readAllStandardError().toStdString();
                return Said.find(Text) != std::string::npos;
            }, 20000);
        };
        ASSERT_TRUE(SaysAtLast("cannot be kept in " + Folder)) << Said;
        // Never kill(0, ...): that would signal this test's whole process group.
        const auto Pid = static_cast<pid_t>(Program.processId());
        ASSERT_GT(Pid, 0);
        kill(Pid, Signal);
        EXPECT_TRUE(SaysAtLast("could not be saved to " + Folder)) << Said;
        ASSERT_EQ(Program.state(), QProcess::Running);
        kill(Pid, Signal);
        EXPECT_TRUE(Program.waitForFinished(20000));
        EXPECT_EQ(Program.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_EQ(Program.exitCode(), Signal);
    }
    fs::remove(Folder);
}

} // namespace

#endif
