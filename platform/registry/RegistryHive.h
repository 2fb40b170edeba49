#pragma once
// One user's registry hive: keys in a tree below a root, each holding named values with a
// registry type and exact data bytes. Key and value names compare without regard to ASCII
// case. A key path is relative to the hive's root, its names separated by '\'.
//
// Text values (rdString, rdExpandString, rdMultiString) carry UTF-8 bytes with their
// terminating NUL counted, whatever the back end keeps underneath.
//
// A hive is used by one thread at a time; every change is durable when the call returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The registry's value types, with the numbers the registry itself gives them.
enum class TRegDataType : std::uint32_t {
    rdNone = 0,
    rdString = 1,
    rdExpandString = 2,
    rdBinary = 3,
    rdInteger = 4,
    rdMultiString = 7,
    rdQword = 11,
};

struct TRegValue {
    TRegDataType Type = TRegDataType::rdNone;
    std::vector<std::uint8_t> Data;
};

enum class TRegAccess { raRead, raFull };

enum class TRegStatus { rsOk, rsNotFound, rsFailed };

class TRegistryHive {
public:
    // The deepest a key may be, in levels below the root, as in the Windows registry.
    static constexpr std::size_t MaxKeyDepth = 512;

    using TNoticeEvent = std::function<void(const std::string& Message)>;

    virtual ~TRegistryHive() = default;

    // Whether Key exists and may be opened with Access.
    virtual bool CanOpen(const std::string& Key, TRegAccess Access) = 0;
    // Creates Key and its missing parents; true when it exists afterwards.
    virtual bool CreateKey(const std::string& Key) = 0;
    // Deletes Key with everything below it; the root cannot be deleted.
    virtual TRegStatus DeleteKey(const std::string& Key) = 0;

    virtual TRegStatus ReadValue(const std::string& Key, const std::string& Name, TRegValue& Value) = 0;
    // Sets a value in an existing key, replacing one of any type with the same name.
    virtual TRegStatus WriteValue(const std::string& Key, const std::string& Name, const TRegValue& Value) = 0;
    virtual TRegStatus DeleteValue(const std::string& Key, const std::string& Name) = 0;

    // Names as stored: subkeys in name order, values in the order they were created.
    virtual TRegStatus SubKeyNames(const std::string& Key, std::vector<std::string>& Names) = 0;
    virtual TRegStatus ValueNames(const std::string& Key, std::vector<std::string>& Names) = 0;

    // Runs Body as one change: where the back end can, all of it lands or none of it
    // (a false result or an exception undoes it). Returns what Body returned.
    virtual bool Batch(const std::function<bool()>& Body) = 0;

    // The back end's own words for the last failure, and where the hive lives.
    virtual std::string LastError() const = 0;
    // Whether the last failure was another program holding the hive locked past the wait.
    virtual bool HeldElsewhere() const { return false; }
    virtual std::string Location() const = 0;

    // The current user's hive: the system registry where there is one, else the store file.
    // Opened for reading only (raRead), a missing store file stays missing.
    static std::unique_ptr<TRegistryHive> CurrentUser(TRegAccess Access = TRegAccess::raFull);

    // The names of a key path, without empty ones (a leading '\' only marks it absolute).
    static std::vector<std::string> SplitPath(const std::string& Key);
    static std::string JoinPath(const std::string& Parent, const std::string& Child);

    // Things the user must be told once, such as a damaged store set aside. A notice raised
    // before a handler is set waits for it.
    static void SetOnNotice(TNoticeEvent Handler);
    static void Notify(const std::string& Message);
};
