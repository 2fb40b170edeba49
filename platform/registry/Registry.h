#pragma once
// The registry accessor over the current user's hive: one current key at a time, opened
// with full access or read-only, and typed reads and writes of its values. A key path that
// begins with '\' counts from the hive's root, any other from the current key (or the root
// when none is open). Failed reads and writes raise ERegistryException.

#include "Component.h"
#include "RegistryException.h"
#include "RegistryHive.h"

#include <memory>
#include <string>
#include <vector>

class TRegistry : public TObject {
public:
    TRegistry();
    explicit TRegistry(std::shared_ptr<TRegistryHive> Hive);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Makes Key the current key with full access, creating it first when CanCreate.
    bool OpenKey(const std::string& Key, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    const std::string& CurrentPath() const { return FCurrentPath; }
    bool HasCurrentKey() const { return FKeyOpen; }

    // True when Key can be opened with full access or, failing that, for reading.
    bool KeyExists(const std::string& Key);
    // Creates Key and its missing parents; raises when it cannot.
    bool CreateKey(const std::string& Key);
    bool DeleteKey(const std::string& Key);
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();

    bool ValueExists(const std::string& Name);
    bool DeleteValue(const std::string& Name);
    // The value's type and size in bytes; -1 when it does not exist.
    TRegDataType GetDataType(const std::string& Name);
    int GetDataSize(const std::string& Name);

    // Text up to its first NUL; empty for a missing value or one without data.
    std::string ReadString(const std::string& Name);
    int ReadInteger(const std::string& Name);
    std::vector<std::uint8_t> ReadBinaryData(const std::string& Name);
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteExpandString(const std::string& Name, const std::string& Value);
    void WriteInteger(const std::string& Name, int Value);
    void WriteBinaryData(const std::string& Name, const std::vector<std::uint8_t>& Value);

    TRegistryHive& Hive() { return *FHive; }

protected:
    // Text data with its terminating NUL counted.
    static TRegValue TextValue(TRegDataType Type, const std::string& Text);
    // Key as a path from the root.
    std::string Resolve(const std::string& Key) const;
    // Failure, with the reason when another program holds the hive locked.
    ERegistryException Explained(const ERegistryException& Failure) const;
    // Reads a text value of the key at Path; false when it does not exist.
    bool ReadText(const std::string& Path, const std::string& Name, std::string& Text);
    void WriteValue(const std::string& Path, const std::string& Name, const TRegValue& Value);

private:
    bool ReadCurrent(const std::string& Name, TRegValue& Value);
    void WriteCurrent(const std::string& Name, const TRegValue& Value);

    std::shared_ptr<TRegistryHive> FHive;
    std::string FCurrentPath;
    bool FKeyOpen = false;
    TRegAccess FCurrentAccess = TRegAccess::raRead;
};
