#include "SqliteHive.h"

#include "SqliteNameCollation.h"
#include "SqliteStatement.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Marks a database as a hive of ours ("CDXR"), so another program's database is never
// taken for an empty hive and written into.
constexpr std::int64_t HiveApplicationId = 0x43445852;
constexpr std::int64_t RootKeyId = 1;

constexpr const char* SchemaSql =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  id INTEGER PRIMARY KEY,"
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, name));"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, NULL, '');"
    "PRAGMA application_id = 1128552530;"
    "PRAGMA user_version = 1;";

// Files of user_version 0 were ordered by SQLite's NOCASE, which folds ASCII letters alone.
constexpr std::int64_t UnicodeNamesVersion = 1;

// Another process's lock is polled every millisecond (SQLite's own growing waits let a busy
// writer starve a reader for seconds), for at most LockWaitMs in all on one connection: the
// GUI thread loads and saves through one each, and must not freeze for long.
int WaitBriefly(void* Waited, int)
{
    auto& Total = *static_cast<std::chrono::steady_clock::duration*>(Waited);
    if (Total >= std::chrono::milliseconds(TSqliteHive::LockWaitMs))
        return 0;
    const auto Start = std::chrono::steady_clock::now();
    sqlite3_sleep(1);
    Total += std::chrono::steady_clock::now() - Start;
    return 1;
}

bool IsLocked(int Result)
{
    const int Primary = Result & 0xff;
    return Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED;
}

bool IsDamage(int Result)
{
    const int Primary = Result & 0xff;
    return Primary == SQLITE_NOTADB || Primary == SQLITE_CORRUPT;
}

// Whether this process may write the file (when it exists) and make a journal beside it.
bool MayWrite(const std::string& Path)
{
    const fs::path File(Path);
    const std::string Folder = File.has_parent_path() ? File.parent_path().string() : std::string(".");
    if (::access(Folder.c_str(), W_OK | X_OK) != 0)
        return false;
    return ::access(Path.c_str(), F_OK) != 0 || ::access(Path.c_str(), W_OK) == 0;
}

// Makes the missing folders above the file, each for this user alone (0700); false, with
// the system's reason in Error, when one cannot be made.
bool MakeFolderOf(const std::string& Path, std::string& Error)
{
    const fs::path Folder = fs::path(Path).parent_path();
    std::error_code Code;
    if (Folder.empty() || fs::is_directory(Folder, Code))
        return true;
    fs::path Made;
    for (const fs::path& Name : Folder) {
        Made /= Name;
        if (::mkdir(Made.c_str(), 0700) == 0) {
            ::chmod(Made.c_str(), 0700);
            continue;
        }
        if (errno != EEXIST || !fs::is_directory(Made, Code)) {
            Error = "cannot make the folder " + Made.string() + ": " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
            return false;
        }
    }
    return true;
}

// The hive and the copies set aside are this user's alone: a missing file is made 0600, and
// one of this user's that others may read is closed to them. Another user's is left alone.
void KeepToOwner(const std::string& Path)
{
    const int File = ::open(Path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (File < 0)
        return;
    struct stat Info {};
    if (::fstat(File, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_uid == ::geteuid() && (Info.st_mode & 077) != 0)
        ::fchmod(File, Info.st_mode & 0700);
    ::close(File);
}

struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentityOf(const std::string& Path)
{
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0)
        return {};
    return {Info.st_dev, Info.st_ino};
}

std::string AsideName(const std::string& Path)
{
    const std::time_t Now = std::time(nullptr);
    std::tm Utc {};
    gmtime_r(&Now, &Utc);
    char Stamp[32];
    std::strftime(Stamp, sizeof Stamp, "%Y%m%d-%H%M%S", &Utc);
    const std::string Base = Path + ".damaged-" + Stamp;
    std::string Name = Base;
    for (int Number = 2; fs::exists(Name); ++Number)
        Name = Base + "-" + std::to_string(Number);
    return Name;
}

// A damaged file that cannot be set aside is reported once per run, not at every open.
void NotifyOnce(const std::string& Path, const std::string& Message)
{
    static std::mutex Lock;
    static std::set<std::string> Told;
    {
        std::lock_guard Guard(Lock);
        if (!Told.insert(Path).second)
            return;
    }
    TRegistryHive::Notify(Message);
}

} // namespace

TSqliteHive::TSqliteHive(std::string Path, TOpenMode Mode) : FPath(std::move(Path))
{
    Open(Mode);
    if (!Available()) {
        FOpenError = FLastError.empty() ? "it holds no registry and cannot be written" : FLastError;
        FOpenHeldElsewhere = FHeldElsewhere;
    }
}

TSqliteHive::~TSqliteHive()
{
    Close();
}

std::string TSqliteHive::CurrentUserPath()
{
    if (const char* Given = std::getenv("CADENTIX_REGISTRY"); Given && *Given)
        return Given;
    fs::path Config;
    if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg && fs::path(Xdg).is_absolute())
        Config = Xdg;
    else if (const char* Home = std::getenv("HOME"); Home && *Home)
        Config = fs::path(Home) / ".config";
    else if (const passwd* User = ::getpwuid(::getuid()); User && User->pw_dir && *User->pw_dir)
        Config = fs::path(User->pw_dir) / ".config";
    else
        return {};
    const fs::path Folder = Config / "cadentix";
    // The folder holds only this user's settings: one made readable by others (by hand, or
    // by an older version) is closed to them. A missing one is made when the hive is opened.
    std::error_code Error;
    if (fs::is_directory(Folder, Error))
        fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::replace, Error);
    return (Folder / "registry.db").string();
}

void TSqliteHive::Open(TOpenMode Mode)
{
    if (FPath.empty()) {
        FLastError = "no place for the registry file: neither CADENTIX_REGISTRY nor HOME is set";
        return;
    }
    if (Mode == TOpenMode::omNormal && !MakeFolderOf(FPath, FLastError))
        return;
    const bool AsReadOnly = Mode == TOpenMode::omReadOnly || !MayWrite(FPath);
    if (AsReadOnly && !fs::exists(FPath)) {
        FLastError = "cannot create " + FPath + ": no write permission";
        return;
    }
    if (!AsReadOnly)
        KeepToOwner(FPath);
    const TFileIdentity Opened = IdentityOf(FPath);
    if (!OpenFile(AsReadOnly))
        return;
    switch (Check()) {
    case TCheck::ckGood:
        FHasSchema = true;
        ReorderNames();
        return;
    case TCheck::ckEmpty:
        FHasSchema = !FReadOnly && CreateSchema();
        return;
    case TCheck::ckFailed:
        Close();
        return;
    case TCheck::ckDamaged:
        break;
    }
    Close();
    if (AsReadOnly) {
        NotifyOnce(FPath, "設定ファイル「" + FPath + "」は壊れていますが、書き込みの権限がないため、"
                          "そのままにしてあります。設定は初期値で始まり、保存されません。");
        return;
    }
    // Another copy may have set it aside and made a fresh one meanwhile: that one is kept.
    if (IdentityOf(FPath) == Opened)
        SetAside();
    KeepToOwner(FPath);
    if (!OpenFile(false))
        return;
    const TCheck Fresh = Check();
    FHasSchema = Fresh == TCheck::ckGood || (Fresh == TCheck::ckEmpty && !FReadOnly && CreateSchema());
}

bool TSqliteHive::OpenFile(bool AsReadOnly)
{
    const int Flags = AsReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int Result = sqlite3_open_v2(FPath.c_str(), &FDb, Flags, nullptr);
    if (Result != SQLITE_OK) {
        FLastError = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(Result);
        if (const int Errno = FDb ? sqlite3_system_errno(FDb) : 0; Errno != 0)
            FLastError += std::string(" (") + std::strerror(Errno) + ")";
        Close();
        return false;
    }
    if (!TSqliteNameCollation::Install(FDb)) {
        FLastError = sqlite3_errmsg(FDb);
        Close();
        return false;
    }
    // A file without write permission opens "successfully", but read-only.
    FReadOnly = AsReadOnly || sqlite3_db_readonly(FDb, "main") == 1;
    sqlite3_busy_handler(FDb, &WaitBriefly, &FLockWaited);
    Exec("PRAGMA foreign_keys = ON");
    // The commit deletes the journal; EXTRA also syncs the folder then, so a commit that
    // returned survives a power cut.
    Exec("PRAGMA synchronous = EXTRA");
    return true;
}

void TSqliteHive::Close()
{
    sqlite3_close(FDb);
    FDb = nullptr;
    FHasSchema = false;
}

TSqliteHive::TCheck TSqliteHive::Check()
{
    TSqliteStatement Integrity(FDb, "PRAGMA quick_check(1)");
    const int Result = Integrity.Step();
    if (IsDamage(Result))
        return TCheck::ckDamaged;
    if (Result != SQLITE_ROW) {
        Fail(Result);
        return TCheck::ckFailed;
    }
    if (Integrity.ColumnText(0) != "ok")
        return TCheck::ckDamaged;

    TSqliteStatement Id(FDb, "PRAGMA application_id");
    TSqliteStatement Tables(FDb,
        "SELECT count(*), count(CASE WHEN name IN ('keys', 'vals') THEN 1 END) FROM sqlite_master");
    if (Id.Step() != SQLITE_ROW || Tables.Step() != SQLITE_ROW) {
        FLastError = sqlite3_errmsg(FDb);
        return TCheck::ckFailed;
    }
    if (Id.ColumnInt(0) == HiveApplicationId && Tables.ColumnInt(1) == 2)
        return TCheck::ckGood;
    if (Id.ColumnInt(0) == 0 && Tables.ColumnInt(0) == 0)
        return TCheck::ckEmpty;
    return TCheck::ckDamaged;
}

bool TSqliteHive::CreateSchema()
{
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    if (!Exec(SchemaSql) || !Exec("COMMIT")) {
        const std::string Error = FLastError;
        Exec("ROLLBACK");
        FLastError = Error;
        return false;
    }
    return true;
}

// A file written before names were compared beyond ASCII has its indexes put in the new
// order once, when it holds such a name at all (most hold none, and are left unwritten).
void TSqliteHive::ReorderNames()
{
    const auto NeedsIt = [this] {
        TSqliteStatement Version(FDb, "PRAGMA user_version");
        if (Version.Step() != SQLITE_ROW || Version.ColumnInt(0) >= UnicodeNamesVersion)
            return false;
        TSqliteStatement Names(FDb, "SELECT name FROM keys UNION ALL SELECT name FROM vals");
        while (Names.Step() == SQLITE_ROW)
            if (TSqliteNameCollation::BeyondAscii(Names.ColumnText(0)))
                return true;
        return false;
    };
    if (FReadOnly || !NeedsIt())
        return;
    // Two names that are now one (Ä beside ä) leave the file as it was.
    if (!Exec("BEGIN IMMEDIATE"))
        return;
    if (!Exec("REINDEX; PRAGMA user_version = 1;") || !Exec("COMMIT"))
        Exec("ROLLBACK");
}

void TSqliteHive::SetAside()
{
    const std::string Aside = AsideName(FPath);
    std::error_code Error;
    fs::rename(FPath, Aside, Error);
    if (Error) {
        NotifyOnce(FPath, "設定ファイル「" + FPath + "」は壊れていますが、別の名前に移せませんでした（"
                              + Error.message() + "）。設定は初期値で始まり、保存されません。");
        return;
    }
    KeepToOwner(Aside);
    // A journal left beside it belongs to the damaged file, never to the fresh one.
    for (const char* Suffix : {"-journal", "-wal", "-shm"}) {
        if (!fs::exists(FPath + Suffix))
            continue;
        fs::rename(FPath + Suffix, Aside + Suffix, Error);
        if (!Error)
            KeepToOwner(Aside + Suffix);
    }
    Notify("設定ファイル「" + FPath + "」は壊れていたため「" + Aside
        + "」に移し、新しい設定ファイルを作りました。設定は初期値に戻っています。");
}

bool TSqliteHive::Exec(const char* Sql)
{
    char* Message = nullptr;
    const int Result = sqlite3_exec(FDb, Sql, nullptr, nullptr, &Message);
    if (Result == SQLITE_OK)
        return true;
    FLastError = Message ? Message : sqlite3_errmsg(FDb);
    sqlite3_free(Message);
    NoteLock(Result);
    return false;
}

TRegStatus TSqliteHive::Fail(int Result)
{
    FLastError = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(Result);
    NoteLock(Result);
    return TRegStatus::rsFailed;
}

void TSqliteHive::NoteLock(int Result)
{
    FHeldElsewhere = IsLocked(Result);
    if (FHeldElsewhere)
        FLastError = "another program holds " + FPath + " locked (waited " + std::to_string(LockWaitMs) + " ms)";
}

std::optional<std::int64_t> TSqliteHive::FindKey(const std::string& Key, bool& Failed)
{
    Failed = false;
    FHeldElsewhere = FOpenHeldElsewhere;
    if (!Available())
        return std::nullopt;
    const std::vector<std::string> Names = SplitPath(Key);
    // The keys of the path found last stand as long as no other program has committed since:
    // a walk down a subtree then costs one step per key, not one per level of it.
    if (!FKeyPath.empty() && DataVersion() != FKeyPathVersion)
        FKeyPath.clear();
    std::size_t Level = 0;
    std::int64_t Id = RootKeyId;
    while (Level < Names.size() && Level < FKeyPath.size() && FKeyPath[Level].first == Names[Level])
        Id = FKeyPath[Level++].second;
    FKeyPath.resize(Level);
    if (FKeyPath.empty())
        FKeyPathVersion = DataVersion();
    for (; Level < Names.size(); ++Level) {
        TSqliteStatement Find(FDb, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
        Find.Bind(1, Id).Bind(2, Names[Level]);
        const int Result = Find.Step();
        if (Result == SQLITE_DONE)
            return std::nullopt;
        if (Result != SQLITE_ROW) {
            Failed = Fail(Result) == TRegStatus::rsFailed;
            return std::nullopt;
        }
        Id = Find.ColumnInt(0);
        FKeyPath.emplace_back(Names[Level], Id);
    }
    return Id;
}

std::int64_t TSqliteHive::DataVersion()
{
    TSqliteStatement Version(FDb, "PRAGMA data_version");
    return Version.Step() == SQLITE_ROW ? Version.ColumnInt(0) : -1;
}

TRegStatus TSqliteHive::Change(const std::function<TRegStatus()>& Body)
{
    if (!Available()) {
        FLastError = "the registry file " + FPath + " cannot be used: " + FOpenError;
        FHeldElsewhere = FOpenHeldElsewhere;
        return TRegStatus::rsFailed;
    }
    if (FReadOnly) {
        FLastError = "the registry file " + FPath + " is read-only";
        return TRegStatus::rsFailed;
    }
    // A change may remove keys of the path found last, or be undone with the ones it made.
    FKeyPath.clear();
    if (FBatchDepth > 0)
        return Body();
    struct TForget {
        std::vector<std::pair<std::string, std::int64_t>>& Path;
        ~TForget() { Path.clear(); }
    } Forget {FKeyPath};
    if (!Exec("BEGIN IMMEDIATE"))
        return TRegStatus::rsFailed;
    const TRegStatus Status = Body();
    if (Status == TRegStatus::rsOk && Exec("COMMIT"))
        return Status;
    const std::string Error = FLastError;
    Exec("ROLLBACK");
    FLastError = Error;
    return Status == TRegStatus::rsOk ? TRegStatus::rsFailed : Status;
}

bool TSqliteHive::CanOpen(const std::string& Key, TRegAccess Access)
{
    bool Failed = false;
    if (!FindKey(Key, Failed))
        return false;
    return Access == TRegAccess::raRead || !FReadOnly;
}

bool TSqliteHive::CreateKey(const std::string& Key)
{
    if (SplitPath(Key).size() > MaxKeyDepth) {
        FLastError = "a key can be at most " + std::to_string(MaxKeyDepth) + " levels deep, as in the registry";
        return false;
    }
    // A key that is there already costs no write, so a load waits on no other program's lock.
    bool Failed = false;
    if (!FReadOnly && FindKey(Key, Failed))
        return true;
    return Change([&] {
        std::int64_t Id = RootKeyId;
        for (const auto& Name : SplitPath(Key)) {
            TSqliteStatement Insert(FDb, "INSERT INTO keys(parent, name) VALUES(?1, ?2) "
                                         "ON CONFLICT(parent, name) DO NOTHING");
            Insert.Bind(1, Id).Bind(2, Name);
            if (const int Result = Insert.Step(); Result != SQLITE_DONE)
                return Fail(Result);
            TSqliteStatement Find(FDb, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
            Find.Bind(1, Id).Bind(2, Name);
            if (const int Result = Find.Step(); Result != SQLITE_ROW)
                return Fail(Result);
            Id = Find.ColumnInt(0);
        }
        return TRegStatus::rsOk;
    }) == TRegStatus::rsOk;
}

TRegStatus TSqliteHive::DeleteKey(const std::string& Key)
{
    return Change([&] {
        bool Failed = false;
        const auto Id = FindKey(Key, Failed);
        if (!Id)
            return Failed ? TRegStatus::rsFailed : TRegStatus::rsNotFound;
        if (*Id == RootKeyId) {
            FLastError = "the root key cannot be deleted";
            return TRegStatus::rsFailed;
        }
        return DeleteTree(*Id);
    });
}

// Deepest keys first, so that no deletion cascades down to another: the cascade is a
// trigger, and SQLite stops triggers nested 1000 deep.
TRegStatus TSqliteHive::DeleteTree(std::int64_t Top)
{
    std::vector<std::int64_t> Ids;
    {
        TSqliteStatement Tree(FDb, "WITH RECURSIVE tree(id, depth) AS (SELECT ?1, 0 UNION ALL "
                                   "SELECT keys.id, tree.depth + 1 FROM keys JOIN tree ON keys.parent = tree.id) "
                                   "SELECT id FROM tree ORDER BY depth DESC");
        Tree.Bind(1, Top);
        int Result;
        while ((Result = Tree.Step()) == SQLITE_ROW)
            Ids.push_back(Tree.ColumnInt(0));
        if (Result != SQLITE_DONE)
            return Fail(Result);
    }
    for (const std::int64_t Id : Ids) {
        TSqliteStatement Delete(FDb, "DELETE FROM keys WHERE id = ?1");
        Delete.Bind(1, Id);
        if (const int Result = Delete.Step(); Result != SQLITE_DONE)
            return Fail(Result);
    }
    return TRegStatus::rsOk;
}

TRegStatus TSqliteHive::ReadValue(const std::string& Key, const std::string& Name, TRegValue& Value)
{
    bool Failed = false;
    const auto Id = FindKey(Key, Failed);
    if (!Id)
        return Failed ? TRegStatus::rsFailed : TRegStatus::rsNotFound;
    TSqliteStatement Read(FDb, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    Read.Bind(1, *Id).Bind(2, Name);
    const int Result = Read.Step();
    if (Result == SQLITE_DONE)
        return TRegStatus::rsNotFound;
    if (Result != SQLITE_ROW)
        return Fail(Result);
    Value.Type = static_cast<TRegDataType>(Read.ColumnInt(0));
    Value.Data = Read.ColumnBlob(1);
    return TRegStatus::rsOk;
}

TRegStatus TSqliteHive::WriteValue(const std::string& Key, const std::string& Name, const TRegValue& Value)
{
    return Change([&] {
        bool Failed = false;
        const auto Id = FindKey(Key, Failed);
        if (!Id)
            return Failed ? TRegStatus::rsFailed : TRegStatus::rsNotFound;
        // An existing value keeps its place and the spelling of its name, as in the registry.
        TSqliteStatement Write(FDb, "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
        Write.Bind(1, *Id).Bind(2, Name).Bind(3, static_cast<std::int64_t>(Value.Type)).Bind(4, Value.Data);
        if (const int Result = Write.Step(); Result != SQLITE_DONE)
            return Fail(Result);
        return TRegStatus::rsOk;
    });
}

TRegStatus TSqliteHive::DeleteValue(const std::string& Key, const std::string& Name)
{
    return Change([&] {
        bool Failed = false;
        const auto Id = FindKey(Key, Failed);
        if (!Id)
            return Failed ? TRegStatus::rsFailed : TRegStatus::rsNotFound;
        TSqliteStatement Delete(FDb, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
        Delete.Bind(1, *Id).Bind(2, Name);
        if (const int Result = Delete.Step(); Result != SQLITE_DONE)
            return Fail(Result);
        return sqlite3_changes(FDb) > 0 ? TRegStatus::rsOk : TRegStatus::rsNotFound;
    });
}

TRegStatus TSqliteHive::SubKeyNames(const std::string& Key, std::vector<std::string>& Names)
{
    return ListNames(Key, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name", Names);
}

TRegStatus TSqliteHive::ValueNames(const std::string& Key, std::vector<std::string>& Names)
{
    return ListNames(Key, "SELECT name FROM vals WHERE key = ?1 ORDER BY id", Names);
}

// Sql selects one name column for the key id bound as ?1.
TRegStatus TSqliteHive::ListNames(const std::string& Key, const char* Sql, std::vector<std::string>& Names)
{
    Names.clear();
    bool Failed = false;
    const auto Id = FindKey(Key, Failed);
    if (!Id)
        return Failed ? TRegStatus::rsFailed : TRegStatus::rsNotFound;
    TSqliteStatement List(FDb, Sql);
    List.Bind(1, *Id);
    int Result;
    while ((Result = List.Step()) == SQLITE_ROW)
        Names.push_back(List.ColumnText(0));
    return Result == SQLITE_DONE ? TRegStatus::rsOk : Fail(Result);
}

bool TSqliteHive::Batch(const std::function<bool()>& Body)
{
    if (FBatchDepth > 0)
        return Body();
    bool Done = false;
    const TRegStatus Status = Change([&] {
        ++FBatchDepth;
        try {
            Done = Body();
        } catch (...) {
            --FBatchDepth;
            Exec("ROLLBACK");
            throw;
        }
        --FBatchDepth;
        return Done ? TRegStatus::rsOk : TRegStatus::rsNotFound;
    });
    return Status == TRegStatus::rsOk;
}
