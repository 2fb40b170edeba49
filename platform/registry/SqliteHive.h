#pragma once
// The hive kept in one SQLite database file, for systems without a registry. Every program
// of the user that writes to the hive shares the file, so every change is one committed
// transaction: two processes saving at once wait for each other, and a process killed in
// the middle of a save leaves each value either old or new.
//
// A file without write rights (on it or on its folder, where the journal goes) opens
// read-only. A file that cannot be opened or created at all leaves the hive unavailable:
// no key exists and nothing can be written. A damaged file, or one that is not a
// database of ours, is renamed beside itself, the user is told once, and a fresh one made.

#include "RegistryHive.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

class TSqliteHive : public TRegistryHive {
public:
    // omReadOnly opens the file as one without write rights would be; it is how tests
    // see that case whoever runs them.
    enum class TOpenMode { omNormal, omReadOnly };

    // The longest one connection waits in all for other programs' locks on the file.
    static constexpr int LockWaitMs = 2000;

    explicit TSqliteHive(std::string Path, TOpenMode Mode = TOpenMode::omNormal);
    ~TSqliteHive() override;

    // CADENTIX_REGISTRY when set, else the file in the user's configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config), whose folder is made for this user alone (0700) when
    // the hive is opened to write.
    static std::string CurrentUserPath();

    bool Available() const { return FDb != nullptr && FHasSchema; }
    bool ReadOnly() const { return FReadOnly; }

    bool CanOpen(const std::string& Key, TRegAccess Access) override;
    bool CreateKey(const std::string& Key) override;
    TRegStatus DeleteKey(const std::string& Key) override;
    TRegStatus ReadValue(const std::string& Key, const std::string& Name, TRegValue& Value) override;
    TRegStatus WriteValue(const std::string& Key, const std::string& Name, const TRegValue& Value) override;
    TRegStatus DeleteValue(const std::string& Key, const std::string& Name) override;
    TRegStatus SubKeyNames(const std::string& Key, std::vector<std::string>& Names) override;
    TRegStatus ValueNames(const std::string& Key, std::vector<std::string>& Names) override;
    bool Batch(const std::function<bool()>& Body) override;
    std::string LastError() const override { return FLastError; }
    bool HeldElsewhere() const override { return FHeldElsewhere; }
    std::string Location() const override { return FPath; }

private:
    enum class TCheck { ckGood, ckEmpty, ckDamaged, ckFailed };

    void Open(TOpenMode Mode);
    TRegStatus ListNames(const std::string& Key, const char* Sql, std::vector<std::string>& Names);
    bool OpenFile(bool AsReadOnly);
    void Close();
    TCheck Check();
    bool CreateSchema();
    void ReorderNames();
    void SetAside();

    // Runs one change in its own transaction unless a batch is open.
    TRegStatus Change(const std::function<TRegStatus()>& Body);
    bool Exec(const char* Sql);
    TRegStatus Fail(int Result);
    void NoteLock(int Result);
    std::optional<std::int64_t> FindKey(const std::string& Key, bool& Failed);
    std::int64_t DataVersion();
    TRegStatus DeleteTree(std::int64_t Top);

    std::string FPath;
    sqlite3* FDb = nullptr;
    bool FReadOnly = false;
    bool FHasSchema = false;
    int FBatchDepth = 0;
    std::string FLastError;
    std::string FOpenError;
    bool FHeldElsewhere = false;
    bool FOpenHeldElsewhere = false;
    std::chrono::steady_clock::duration FLockWaited {};
    // The names and key ids of the path found last, valid while the file's data_version is
    // FKeyPathVersion and no change of ours came between.
    std::vector<std::pair<std::string, std::int64_t>> FKeyPath;
    std::int64_t FKeyPathVersion = -1;
};
