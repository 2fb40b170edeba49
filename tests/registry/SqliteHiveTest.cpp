// The store file: read-only and unusable stores, damaged files set aside, the file's
// location, and several processes writing it at once or dying in the middle of a save.

#include "RegIniFile.h"
#include "RegistryException.h"
#include "ScratchHive.h"
#include "SqliteHive.h"
#include "StoreLockHolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Tests the SQLite store where it meets the file system and other processes: missing rights,
// damaged files, locks held elsewhere, concurrent saves and killed ones. The main fixture gathers
// the notices the hive raises, which is how a damaged file is reported, while a refused read or
// write shows as a status or an exception. Work that needs fewer rights or a second writer runs in
// forked children, which answer through their exit status because an expectation recorded in a
// child does not reach the parent. Several tests go around the hive with a plain SQLite connection
// to prepare or inspect the file.
constexpr const char* StoreKey = "Software\\Vorna\\Cadentix";

// Binary mode keeps the bytes as they are, so results can be compared for equality. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The stream is a temporary, so the file is closed again before the function returns and the next
// open sees the whole text.
void WriteFile(const std::string& Path, const std::string& Text)
{
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

// Runs Body in a child process, as an unprivileged user when the tests run as root (root
// ignores file permissions); returns its exit status, or -1 when it did not exit.
int RunUnprivileged(const std::function<int()>& Body)
{
    const pid_t Child = fork();
    if (Child == 0) {
        // The group must change first, because a process that has given up root may no longer
        // change it. The status 90 stays apart from the small numbers the bodies return.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        // Leaving by _exit keeps the child from returning into the test, where its fixture would
        // remove the scratch folder the parent still uses.
        _exit(Body());
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    // A child ended by a signal gives -1, which cannot match the 0 the callers expect.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Waits for a child and says whether it ended well.
bool Succeeded(pid_t Child)
{
    int Status = 0;
    return waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Keeps only the permission bits. A path that cannot be examined gives 0, which no test here
// expects.
unsigned ModeOf(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 ? Info.st_mode & 0777 : 0;
}

// Checks the file through a read-only connection of its own, independent of the hive. A sound
// database gives "ok"; when the check cannot run, the SQLite message comes back instead and fails
// the comparison.
std::string IntegrityOf(const std::string& Path)
{
    sqlite3* Db = nullptr;
    sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* Check = nullptr;
    sqlite3_prepare_v2(Db, "PRAGMA integrity_check", -1, &Check, nullptr);
    std::string Result = sqlite3_step(Check) == SQLITE_ROW
        ? reinterpret_cast<const char*>(sqlite3_column_text(Check, 0))
        : sqlite3_errmsg(Db);
    // The result has to be copied into the string before this, because SQLite's text goes away
    // with the statement.
    sqlite3_finalize(Check);
    sqlite3_close(Db);
    return Result;
}

class SqliteHiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is shared by the whole process and captures this fixture, so TearDown has to
        // remove it before the fixture is destroyed.
        TRegistryHive::SetOnNotice([this](const std::string& Message) { Notices.push_back(Message); });
    }

    void TearDown() override { TRegistryHive::SetOnNotice(nullptr); }

    // Stores 90 for tempo, while the tests read it with a default of 120, so a lost value cannot
    // be taken for a stored one.
    void StoreSettings()
    {
        TRegIniFile Ini(StoreKey, Scratch.Open());
        Ini.WriteInteger("config", "tempo", 90);
        Ini.WriteString("config", "Sound0", "a.wav");
    }

    // Opens the folder and the file to everyone for reading only. Run by anyone but root, the
    // tests are the unprivileged user themselves (RunUnprivileged cannot change user), so the
    // owner may only read them too.
    void ShareReadOnly()
    {
        // As root the child becomes another user, for whom the bits for others count. Otherwise
        // the child is still the owner, and the owner's write bit has to go too.
        const bool root = geteuid() == 0;
        fs::permissions(Scratch.Folder(), fs::perms(root ? 0755 : 0555));
        // One test calls this before a store has been made, and then only the folder is changed.
        if (fs::exists(Scratch.Path()))
            fs::permissions(Scratch.Path(), fs::perms(root ? 0644 : 0444));
    }

    TScratchHive Scratch;
    std::vector<std::string> Notices;
};

TEST_F(SqliteHiveTest, AReadOnlyStoreLoadsButCannotSave)
{
    StoreSettings();
    // Taken before the read-only open, so that the last check also catches a change made by merely
    // opening or reading.
    const std::string Before = ReadFile(Scratch.Path());
    const auto Hive = std::make_shared<TSqliteHive>(Scratch.Path(), TSqliteHive::TOpenMode::omReadOnly);
    ASSERT_TRUE(Hive->ReadOnly());
    TRegIniFile Ini(StoreKey, Hive);
    EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 90);
    EXPECT_EQ(Ini.ReadString("config", "Sound0", ""), "a.wav");
    EXPECT_FALSE(Hive->CanOpen(StoreKey, TRegAccess::raFull));
    EXPECT_TRUE(Hive->CanOpen(StoreKey, TRegAccess::raRead));

    try {
        Ini.WriteInteger("config", "tempo", 100);
        FAIL() << "the write went through";
    } catch (const ERegistryException& Error) {
        // A write starts by making its section, so the error names the key config although that
        // key exists.
        EXPECT_STREQ(Error.what(), "ｷｰ config の作成に失敗しました");
    }
    TRegistry Reg(Hive);
    // OpenKey asks for full access and is refused, while KeyExists still finds the key.
    EXPECT_FALSE(Reg.OpenKey(StoreKey, false));
    EXPECT_TRUE(Reg.KeyExists(StoreKey));
    EXPECT_NE(Hive->LastError().find("read-only"), std::string::npos);
    EXPECT_EQ(ReadFile(Scratch.Path()), Before);
}

TEST_F(SqliteHiveTest, NoWriteRightOnTheFileOrItsFolderOpensReadOnly)
{
    StoreSettings();
    ShareReadOnly();
    const std::string Path = Scratch.Path();
    // Each failing step returns its own number, so the exit status says which one it was.
    const int Result = RunUnprivileged([&] {
        TSqliteHive Hive(Path);
        TRegValue Value;
        // The default mode is used here, so the hive has to fall back to read-only by itself and
        // still be available.
        if (!Hive.Available() || !Hive.ReadOnly())
            return 1;
        if (Hive.ReadValue(std::string(StoreKey) + "\\config", "tempo", Value) != TRegStatus::rsOk)
            return 2;
        return Hive.WriteValue(std::string(StoreKey) + "\\config", "tempo", Value) == TRegStatus::rsFailed ? 0 : 3;
    });
    EXPECT_EQ(Result, 0);
    EXPECT_TRUE(Notices.empty());
}

TEST_F(SqliteHiveTest, AWritableFileInAFolderWithoutWriteRightOpensReadOnly)
{
    StoreSettings();
    ShareReadOnly();
    // SQLite puts its journal next to the database while it writes, so the right to write the file
    // alone is not enough for a save.
    fs::permissions(Scratch.Path(), fs::perms(0666));
    const std::string Path = Scratch.Path();
    const int Result = RunUnprivileged([&] {
        TSqliteHive Hive(Path);
        if (!Hive.Available() || !Hive.ReadOnly())
            return 1;
        try {
            TRegIniFile(StoreKey, std::make_shared<TSqliteHive>(Path)).WriteInteger("config", "tempo", 1);
        } catch (const ERegistryException&) {
            return 0;
        }
        return 2;
    });
    EXPECT_EQ(Result, 0);
    // The refused write must have left the earlier 90 in place.
    EXPECT_EQ(TRegIniFile(StoreKey, Scratch.Open()).ReadInteger("config", "tempo", 120), 90);
}

TEST_F(SqliteHiveTest, AStoreThatCannotBeMadeIsAMissingKey)
{
    ShareReadOnly();
    const std::string InReadOnlyFolder = Scratch.Path();
    const int Result = RunUnprivileged([&] {
        TSqliteHive Hive(InReadOnlyFolder);
        // Not even the root opens, so to its callers the store looks like a missing key.
        return !Hive.Available() && !Hive.CanOpen("", TRegAccess::raRead) ? 0 : 1;
    });
    EXPECT_EQ(Result, 0);

    // A folder cannot be made below a device file, even by root, and an existing folder cannot be
    // opened as a database.
    for (const std::string& Path : {std::string("/dev/null/folder/registry.db"), Scratch.Folder(), std::string()}) {
        const auto Hive = std::make_shared<TSqliteHive>(Path);
        EXPECT_FALSE(Hive->Available()) << Path;
        TRegIniFile Ini(StoreKey, Hive);
        // Reads from an unavailable store give the caller's default without an error, while the
        // write below raises one.
        EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 120);
        EXPECT_EQ(Ini.ReadString("config", "Sound2", "Sound3.wav"), "Sound3.wav");
        try {
            Ini.WriteInteger("config", "xpos", 0);
            ADD_FAILURE() << "the write went through: " << Path;
        } catch (const ERegistryException& Error) {
            EXPECT_STREQ(Error.what(), "ｷｰ config の作成に失敗しました");
        }
        EXPECT_FALSE(Hive->LastError().empty());
    }
    EXPECT_TRUE(Notices.empty());
}

TEST_F(SqliteHiveTest, ADamagedStoreIsSetAsideOnceAndAFreshOneMade)
{
    const std::vector<std::pair<std::string, std::function<void()>>> Damages {
        {"text", [&] { WriteFile(Scratch.Path(), "xpos=206\nypos=87\n"); }},
        {"pages",
            [&] {
                StoreSettings();
                // The first 4096 bytes, with SQLite's header in them, stay as they were, so the
                // file still begins like a good database and the damage lies further in.
                std::string Bytes = ReadFile(Scratch.Path());
                for (std::size_t At = 4096; At < Bytes.size(); ++At)
                    Bytes[At] = static_cast<char>(At * 7);
                WriteFile(Scratch.Path(), Bytes);
            }},
        {"another program's database",
            [&] {
                // This is a sound SQLite file with someone else's table in it. It must be set
                // aside like a broken one and not be written into.
                sqlite3* Db = nullptr;
                sqlite3_open(Scratch.Path().c_str(), &Db);
                sqlite3_exec(Db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr);
                sqlite3_close(Db);
            }},
    };
    for (const auto& [Damage, Make] : Damages) {
        SCOPED_TRACE(Damage);
        // Clears what the previous kind of damage left, its copy set aside included, so that each
        // round expects exactly one copy and one notice.
        for (const auto& Entry : fs::directory_iterator(Scratch.Folder()))
            fs::remove(Entry.path());
        Notices.clear();
        Make();
        const std::string Damaged = ReadFile(Scratch.Path());

        // This open sets the damaged file aside and starts a fresh store, so the first read finds
        // nothing and gives the default.
        TRegIniFile Ini(StoreKey, Scratch.Open());
        EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 120);
        Ini.WriteInteger("config", "tempo", 100);
        // Opening again finds the fresh store in order, so the number of notices stays at one.
        EXPECT_EQ(TRegIniFile(StoreKey, Scratch.Open()).ReadInteger("config", "tempo", 120), 100);

        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_NE(Notices[0].find(Scratch.Path()), std::string::npos) << Notices[0];
        std::vector<fs::path> Aside;
        for (const auto& Entry : fs::directory_iterator(Scratch.Folder()))
            if (Entry.path().filename().string().starts_with("registry.db.damaged-"))
                Aside.push_back(Entry.path());
        ASSERT_EQ(Aside.size(), 1u);
        // The damaged file is kept byte for byte, and the notice names both its old and its new
        // path.
        EXPECT_EQ(ReadFile(Aside[0].string()), Damaged);
        EXPECT_NE(Notices[0].find(Aside[0].string()), std::string::npos) << Notices[0];
    }
}

TEST_F(SqliteHiveTest, ANoticeRaisedBeforeAHandlerWaitsForIt)
{
    TRegistryHive::SetOnNotice(nullptr);
    WriteFile(Scratch.Path(), "not a database at all");
    // The connection is dropped at once, so the notice has to outlive the hive that raised it.
    Scratch.Open();
    EXPECT_TRUE(Notices.empty());
    TRegistryHive::SetOnNotice([this](const std::string& Message) { Notices.push_back(Message); });
    // The waiting notice is delivered while the handler is being set, without another open.
    EXPECT_EQ(Notices.size(), 1u);
}

TEST_F(SqliteHiveTest, ADamagedStoreWithoutWriteRightIsLeftAlone)
{
    WriteFile(Scratch.Path(), "not a database at all");
    const auto Hive = std::make_shared<TSqliteHive>(Scratch.Path(), TSqliteHive::TOpenMode::omReadOnly);
    EXPECT_FALSE(Hive->Available());
    // A second open of the same damaged file must not raise its notice again.
    TSqliteHive Again(Scratch.Path(), TSqliteHive::TOpenMode::omReadOnly);
    EXPECT_EQ(ReadFile(Scratch.Path()), "not a database at all");
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_NE(Notices[0].find(Scratch.Path()), std::string::npos);
}

// Made when names were compared as SQLite's NOCASE does (ASCII letters only), then opened now.
TEST_F(SqliteHiveTest, AnOlderFileIsPutInTheCaseFreeOrderOfNamesOnce)
{
    // The two lists run in parallel: each entry of Folded is the name at the same index with the
    // case of its letters swapped.
    const std::vector<std::string> Names {"Ωmega", "alpha", "βeta", "Zeta", "Яблоко", "δelta", "Äpfel", "öl", "Ñu", "ça"};
    const std::vector<std::string> Folded {"ωMEGA", "ALPHA", "Βeta", "zeta", "яблоко", "Δelta", "äPFEL", "Öl", "ñu", "ÇA"};
    {
        const auto Hive = Scratch.Open();
        for (const auto& Name : Names)
            ASSERT_TRUE(Hive->CreateKey("Software\\" + Name));
    }
    {
        // Back to the old order, as the file was before.
        sqlite3* Db = nullptr;
        ASSERT_EQ(sqlite3_open(Scratch.Path().c_str(), &Db), SQLITE_OK);
        // This plain connection has only SQLite's own collations, so REINDEX sorts the names by
        // them, folding ASCII letters only. Setting user_version to 0, the value a new database
        // starts with, makes the file look old again.
        EXPECT_EQ(sqlite3_exec(Db, "REINDEX; PRAGMA user_version = 0;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(Db);
    }
    const auto Hive = Scratch.Open();
    for (std::size_t Index = 0; Index < Names.size(); ++Index) {
        // A lookup relies on the index being in the order it compares by; names sorted by another
        // rule can be missed even though their rows are there.
        EXPECT_TRUE(Hive->CanOpen("Software\\" + Names[Index], TRegAccess::raRead)) << Names[Index];
        EXPECT_TRUE(Hive->CanOpen("Software\\" + Folded[Index], TRegAccess::raRead)) << Folded[Index];
    }
    std::vector<std::string> Listed;
    ASSERT_EQ(Hive->SubKeyNames("Software", Listed), TRegStatus::rsOk);
    // The right count shows that reordering neither lost a name nor made one twice.
    EXPECT_EQ(Listed.size(), Names.size());
}

TEST_F(SqliteHiveTest, TheStoreAndTheCopiesSetAsideAreTheUsersAlone)
{
    // With this mask a newly made file would normally get 0644, so a mode of 0600 has to come from
    // the store itself. The mask belongs to the whole process and is put back at the end.
    const mode_t Umask = ::umask(022);
    StoreSettings();
    EXPECT_EQ(ModeOf(Scratch.Path()), 0600u);

    // Left readable by others, by hand or by an older version.
    ::chmod(Scratch.Path().c_str(), 0644);
    Scratch.Open();
    EXPECT_EQ(ModeOf(Scratch.Path()), 0600u);

    // Rewriting an existing file keeps its mode, so the damaged file has to be opened to others
    // again by the chmod below.
    WriteFile(Scratch.Path(), "not a database at all");
    ::chmod(Scratch.Path().c_str(), 0644);
    Scratch.Open();
    ASSERT_EQ(Notices.size(), 1u);
    // Counting shows that the loop really met both files and nothing else.
    int Files = 0;
    for (const auto& Entry : fs::directory_iterator(Scratch.Folder())) {
        EXPECT_EQ(ModeOf(Entry.path().string()), 0600u) << Entry.path();
        ++Files;
    }
    EXPECT_EQ(Files, 2) << "the fresh store and the damaged one";
    ::umask(Umask);
}

TEST_F(SqliteHiveTest, AnotherProgramsLockIsWaitedForBrieflyAndNamed)
{
    StoreSettings();
    // The message must begin with the failed operation and then name the locked file as the
    // reason.
    const auto SaysWhy = [&](const std::string& Message, const std::string& Failure) {
        EXPECT_EQ(Message.rfind(Failure, 0), 0u) << Message;
        EXPECT_NE(Message.find("設定ファイル「" + Scratch.Path() + "」は別のプログラムが開いてロックしている"), std::string::npos)
            << Message;
    };
    {
        // BEGIN IMMEDIATE takes SQLite's write lock at once and still lets other connections read.
        const TLockHolder Writer(Scratch.Path(), "BEGIN IMMEDIATE");
        // A load writes nothing, so a writer's lock keeps nothing from it.
        const auto Hive = Scratch.Open();
        TRegIniFile Ini(StoreKey, Hive);
        EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 90);
        EXPECT_EQ(Ini.ReadString("config", "Sound0", ""), "a.wav");
        EXPECT_FALSE(Hive->HeldElsewhere());
        EXPECT_TRUE(Hive->LastError().empty()) << Hive->LastError();

        // A save waits for the lock once, for a stated while, then gives up saying why.
        const auto Start = std::chrono::steady_clock::now();
        for (const char* Name : {"tempo", "xpos"}) {
            try {
                Ini.WriteInteger("config", Name, 100);
                ADD_FAILURE() << "written through another program's lock";
            } catch (const ERegistryException& Error) {
                SaysWhy(Error.what(), "'" + std::string(Name) + "' の設定に失敗しました");
            }
        }
        // The limit covers both refused writes together, with room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(3 * TSqliteHive::LockWaitMs));
        EXPECT_NE(Hive->LastError().find("another program holds"), std::string::npos) << Hive->LastError();
    }
    {
        // BEGIN EXCLUSIVE keeps readers out as well. The read must then raise an error, unlike one
        // from an unavailable store, because giving the default would pass a full store off as an
        // empty one.
        const TLockHolder Committing(Scratch.Path(), "BEGIN EXCLUSIVE");
        TRegIniFile Ini(StoreKey, Scratch.Open());
        try {
            Ini.ReadInteger("config", "tempo", 120);
            ADD_FAILURE() << "a locked store read as if it were empty";
        } catch (const ERegistryException& Error) {
            SaysWhy(Error.what(), "'tempo' の取得に失敗しました");
        }
    }
    {
        // A reader in the middle of its read keeps the save's commit from the file.
        const TLockHolder Reading(Scratch.Path(), "BEGIN; SELECT count(*) FROM vals");
        TRegIniFile Ini(StoreKey, Scratch.Open());
        try {
            Ini.WriteInteger("config", "tempo", 100);
            ADD_FAILURE() << "a save that could not be committed was reported done";
        } catch (const ERegistryException& Error) {
            SaysWhy(Error.what(), "'tempo' の設定に失敗しました");
        }
    }
    // None of the refused writes of 100 may have reached the file.
    EXPECT_EQ(TRegIniFile(StoreKey, Scratch.Open()).ReadInteger("config", "tempo", 120), 90);
}

// Deeper than a key may be made now (an older version made any depth): each level is listed
// and read, and the whole tree deleted, though each step walks from the top.
TEST_F(SqliteHiveTest, AKeyTwoThousandLevelsDeepIsWalkedAndDeletedWhole)
{
    // Well above MaxKeyDepth, so CreateKey would refuse such a path and the rows are inserted with
    // SQL instead.
    constexpr int Depth = 2000;
    ASSERT_TRUE(Scratch.Open()->CreateKey("Software\\Deep"));
    {
        sqlite3* Db = nullptr;
        ASSERT_EQ(sqlite3_open(Scratch.Path().c_str(), &Db), SQLITE_OK);
        // Level n gets the id 1000 + n and the parent 999 + n, which is the level above it: k2 has
        // the id 1002 and the parent 1001. Level 1 hangs below Deep itself. Each of the new keys
        // then gets one value named v.
        const std::string Sql = "WITH RECURSIVE level(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM level WHERE n < "
            + std::to_string(Depth) + ") INSERT INTO keys(id, parent, name) SELECT 1000 + n, "
            "CASE n WHEN 1 THEN (SELECT id FROM keys WHERE name = 'Deep') ELSE 999 + n END, 'k' || n FROM level;"
            "INSERT INTO vals(key, name, type, data) SELECT id, 'v', 1, X'7800' FROM keys WHERE id > 1000;";
        EXPECT_EQ(sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
        sqlite3_close(Db);
    }
    const auto Hive = Scratch.Open();
    std::string Key = "Software\\Deep";
    for (int Level = 1; Level <= Depth; ++Level) {
        std::vector<std::string> Names;
        ASSERT_EQ(Hive->SubKeyNames(Key, Names), TRegStatus::rsOk) << Level;
        // Exactly one name is expected at each level, so a child attached to the wrong parent
        // would show here.
        ASSERT_EQ(Names, std::vector<std::string> {"k" + std::to_string(Level)});
        Key = TRegistryHive::JoinPath(Key, Names[0]);
        TRegValue Value;
        ASSERT_EQ(Hive->ReadValue(Key, "v", Value), TRegStatus::rsOk) << Level;
    }
    EXPECT_EQ(Hive->DeleteKey("Software\\Deep"), TRegStatus::rsOk) << Hive->LastError();
    EXPECT_FALSE(Hive->CanOpen("Software\\Deep", TRegAccess::raRead));
    // Key has grown to the deepest path by now, so this looks at the far end of the deleted tree.
    EXPECT_FALSE(Hive->CanOpen(Key, TRegAccess::raRead));
    EXPECT_EQ(IntegrityOf(Scratch.Path()), "ok");
}

TEST_F(SqliteHiveTest, AKeyIsMadeAtMost512LevelsDeep)
{
    const auto Hive = Scratch.Open();
    std::string Key;
    // Each round adds one level named d, and the leading backslash does not count as one.
    for (std::size_t Level = 0; Level < TRegistryHive::MaxKeyDepth; ++Level)
        Key += "\\d";
    EXPECT_TRUE(Hive->CreateKey(Key)) << Hive->LastError();
    // One level more is refused as a whole, and the message checked next spells out the limit as
    // 512.
    EXPECT_FALSE(Hive->CreateKey(Key + "\\d"));
    EXPECT_NE(Hive->LastError().find("at most 512 levels"), std::string::npos) << Hive->LastError();
    EXPECT_FALSE(Hive->CanOpen(Key + "\\d", TRegAccess::raRead));
}

TEST_F(SqliteHiveTest, AnEmptyFileIsAFreshStore)
{
    // SQLite takes a file of zero bytes for an empty database, so it is filled as a new store and
    // not reported as damaged.
    WriteFile(Scratch.Path(), "");
    TRegIniFile(StoreKey, Scratch.Open()).WriteInteger("config", "haku", 2);
    EXPECT_EQ(TRegIniFile(StoreKey, Scratch.Open()).ReadInteger("config", "haku", 3), 2);
    EXPECT_TRUE(Notices.empty());
}

// Lets a test change environment variables, which belong to the whole process, and puts the former
// ones back afterwards.
class EnvironmentTest : public ::testing::Test {
protected:
    // A null Value removes the variable. The former state is saved on each call, with an empty
    // optional for a variable that was not set, so that it can be told from one set to an empty
    // text.
    void Set(const char* Name, const char* Value)
    {
        if (const char* Old = std::getenv(Name))
            FSaved.emplace_back(Name, std::string(Old));
        else
            FSaved.emplace_back(Name, std::nullopt);
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }

    void TearDown() override
    {
        // The order is reversed because a name may be set more than once. CADENTIX_REGISTRY is
        // saved first with its original state and then with the scratch path; going backwards, the
        // original state is restored last.
        for (auto At = FSaved.rbegin(); At != FSaved.rend(); ++At) {
            if (At->second)
                setenv(At->first.c_str(), At->second->c_str(), 1);
            else
                unsetenv(At->first.c_str());
        }
    }

    TScratchHive Scratch;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(EnvironmentTest, TheStoreFileIsFoundFromTheEnvironment)
{
    const mode_t Umask = ::umask(022);
    Set("CADENTIX_REGISTRY", Scratch.Path().c_str());
    EXPECT_EQ(TSqliteHive::CurrentUserPath(), Scratch.Path());
    // No hive is passed, so the store is found through the environment. Reading by way of Scratch
    // shows that the same file was used.
    TRegIniFile(StoreKey).WriteString("config", "Sound1", "b.wav");
    EXPECT_EQ(TRegIniFile(StoreKey, Scratch.Open()).ReadString("config", "Sound1", ""), "b.wav");
    EXPECT_EQ(ModeOf(Scratch.Path()), 0600u);

    Set("CADENTIX_REGISTRY", nullptr);
    // With no file named directly, the store belongs in a cadentix folder below XDG_CONFIG_HOME.
    const std::string Config = Scratch.Folder() + "/config";
    Set("XDG_CONFIG_HOME", Config.c_str());
    EXPECT_EQ(TSqliteHive::CurrentUserPath(), Config + "/cadentix/registry.db");
    EXPECT_FALSE(fs::exists(Config + "/cadentix")) << "finding the file's place makes nothing";
    // A folder there already that others may read is closed to them.
    fs::create_directories(Config + "/cadentix");
    ::chmod((Config + "/cadentix").c_str(), 0755);
    // Called for its effect on the folder, so the path it returns is not used.
    TSqliteHive::CurrentUserPath();
    EXPECT_EQ(ModeOf(Config + "/cadentix"), 0700u);

    const std::string Home = Scratch.Folder() + "/home";
    // A relative XDG_CONFIG_HOME is passed over, and the place is taken from HOME instead.
    Set("XDG_CONFIG_HOME", "relative/ignored");
    Set("HOME", Home.c_str());
    EXPECT_EQ(TSqliteHive::CurrentUserPath(), Home + "/.config/cadentix/registry.db");
    // Nothing below Home exists yet, so this write has to make the folders and the file, both
    // closed to others in spite of the mask 022.
    TRegIniFile(StoreKey).WriteInteger("config", "tempo", 60);
    EXPECT_EQ(ModeOf(Home + "/.config/cadentix/registry.db"), 0600u);
    EXPECT_EQ(ModeOf(Home + "/.config/cadentix"), 0700u);
    ::umask(Umask);
}

// Whether a save or load begun at Start that another process's lock refused said so, and only
// after the whole wait: a refusal sooner is SQLite giving up on a deadlock, not a lock waited for.
bool RefusedRightly(const ERegistryException& Error, std::chrono::steady_clock::time_point Start, const char* What)
{
    const auto Waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
    const std::string Message = Error.what();
    if (Message.find("は別のプログラムが開いてロックしている") != std::string::npos
        && Waited >= std::chrono::milliseconds(TSqliteHive::LockWaitMs))
        return true;
    std::fprintf(stderr, "%s refused after %lld ms: %s\n", What, static_cast<long long>(Waited.count()), Message.c_str());
    return false;
}

// Saves 1 .. Saves as this process's own value, and Index as the shared one, each save through
// a connection of its own as a close of the window makes it, and reads each one back. A save
// refused because the others held the file for the whole wait (a busy machine) is tried again,
// as the user would close again. 0 when every save reported done is there; otherwise 1, with
// the reason on standard error.
int SaveOverAndOver(const TScratchHive& Scratch, int Index, int Saves, pid_t Parent)
{
    const std::string Own = "copy" + std::to_string(Index);
    int Refusals = 0;
    // Save goes up only after its value was read back, so a refused round is tried again with the
    // same number. A child whose parent has died gets another parent, which ends the loop.
    for (int Save = 1; Save <= Saves && getppid() == Parent;) {
        auto Start = std::chrono::steady_clock::now();
        try {
            TRegIniFile Ini(StoreKey, Scratch.Open());
            Ini.WriteInteger("config", Own, Save);
            Ini.WriteInteger("config", "shared", Index);
            // The clock starts again for the read, so that time spent on the writes does not count
            // as waiting for its lock.
            Start = std::chrono::steady_clock::now();
            const int Stored = TRegIniFile(StoreKey, Scratch.Open()).ReadInteger("config", Own, 0);
            // No other process writes this value, so any number but the one just saved means a
            // save was lost.
            if (Stored != Save) {
                std::fprintf(stderr, "%s: save %d was reported done, but %d is stored\n", Own.c_str(), Save, Stored);
                return 1;
            }
            ++Save;
        } catch (const ERegistryException& Error) {
            if (!RefusedRightly(Error, Start, (Own + " save " + std::to_string(Save)).c_str()))
                return 1;
            ++Refusals;
        }
    }
    if (Refusals > 0)
        std::fprintf(stderr, "%s: %d saves or reads refused while the others held the file, then done\n", Own.c_str(), Refusals);
    return getppid() == Parent ? 0 : 1;
}

// Each process saves its own value many times, and one value all of them share.
TEST_F(SqliteHiveTest, ProcessesSavingAtOnceLoseNothing)
{
    constexpr int Processes = 4;
    constexpr int Saves = 60;
    StoreSettings();
    // Taken before the fork, so a child can recognise its parent's death even if that comes before
    // its first check.
    const pid_t Parent = getpid();
    std::vector<pid_t> Children;
    for (int Index = 0; Index < Processes; ++Index) {
        const pid_t Child = fork();
        if (Child == 0)
            _exit(SaveOverAndOver(Scratch, Index, Saves, Parent));
        Children.push_back(Child);
    }
    for (const pid_t Child : Children)
        EXPECT_TRUE(Succeeded(Child));

    EXPECT_EQ(IntegrityOf(Scratch.Path()), "ok");
    TRegIniFile Ini(StoreKey, Scratch.Open());
    // Each child counted its own value up to the last save, so anything below 60 is a lost write.
    for (int Index = 0; Index < Processes; ++Index)
        EXPECT_EQ(Ini.ReadInteger("config", "copy" + std::to_string(Index), 0), Saves);
    const int Shared = Ini.ReadInteger("config", "shared", -1);
    // Any of the four may have written last, so 0 to 3 are all right; the default -1 would mean
    // the value is missing.
    EXPECT_GE(Shared, 0);
    EXPECT_LT(Shared, Processes);
    EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 90);
    EXPECT_EQ(Ini.ReadString("config", "Sound0", ""), "a.wav");
}

// Large values make a kill in the middle of writing one likely.
TEST_F(SqliteHiveTest, AKilledSaveLeavesEachValueOldOrNew)
{
    // Fills a value with one letter, 'a' for round 0 and 'b' for round 1, starting over after 26
    // rounds. A mixture of two neighbouring rounds therefore shows as two different letters.
    const auto Pattern = [](int Round) { return std::string(100000, static_cast<char>('a' + Round % 26)); };
    constexpr int Values = 9;
    {
        TRegIniFile Ini(StoreKey, Scratch.Open());
        for (int Index = 0; Index < Values; ++Index)
            Ini.WriteString("config", "v" + std::to_string(Index), Pattern(0));
    }
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
        const pid_t Child = fork();
        if (Child == 0) {
            TRegIniFile Ini(StoreKey, Scratch.Open());
            // The child never leaves this loop by itself; it goes on saving until it is killed.
            for (int Round = 1;; ++Round)
                for (int Index = 0; Index < Values; ++Index)
                    // Not "v" + to_string(...): GCC 12 takes that for an overlapping copy in a Release build (-Wrestrict).
                    Ini.WriteString("config", std::string("v").append(std::to_string(Index)), Pattern(Round));
        }
        // The delays run from 30 to 98 ms in steps of 17, so the kills fall at different moments
        // of the saving.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * Attempt));
        kill(Child, SIGKILL);
        // Waiting until the child is gone makes sure that its file locks are gone too before the
        // store is opened.
        waitpid(Child, nullptr, 0);

        // The first open after the kill is where SQLite rolls back a save that was cut off.
        TRegIniFile Ini(StoreKey, Scratch.Open());
        EXPECT_EQ(IntegrityOf(Scratch.Path()), "ok");
        for (int Index = 0; Index < Values; ++Index) {
            const std::string Text = Ini.ReadString("config", "v" + std::to_string(Index), "");
            ASSERT_EQ(Text.size(), 100000u);
            // Each value must be a single letter throughout, but two values may differ, since each
            // one is a save of its own.
            EXPECT_EQ(Text, std::string(Text.size(), Text[0])) << "value " << Index << " is torn";
        }
    }
    // What an interrupted save leaves behind must not be taken for damage.
    EXPECT_TRUE(Notices.empty());
}

} // namespace
