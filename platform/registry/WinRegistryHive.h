#pragma once
// The hive over the system registry's HKEY_CURRENT_USER, through the Win32 API. Built on
// Windows only. Text values are UTF-16 in the registry and UTF-8 on this side.
//
// Base names a key below HKEY_CURRENT_USER that stands in for the root (tests use a
// scratch key); empty for the real hive.

#include "RegistryHive.h"

class TWinRegistryHive : public TRegistryHive {
public:
    explicit TWinRegistryHive(std::string Base = {});

    bool CanOpen(const std::string& Key, TRegAccess Access) override;
    bool CreateKey(const std::string& Key) override;
    TRegStatus DeleteKey(const std::string& Key) override;
    TRegStatus ReadValue(const std::string& Key, const std::string& Name, TRegValue& Value) override;
    TRegStatus WriteValue(const std::string& Key, const std::string& Name, const TRegValue& Value) override;
    TRegStatus DeleteValue(const std::string& Key, const std::string& Name) override;
    TRegStatus SubKeyNames(const std::string& Key, std::vector<std::string>& Names) override;
    TRegStatus ValueNames(const std::string& Key, std::vector<std::string>& Names) override;
    bool Batch(const std::function<bool()>& Body) override { return Body(); }
    std::string LastError() const override { return FLastError; }
    std::string Location() const override;

private:
    std::wstring FullPath(const std::string& Key) const;
    TRegStatus Status(long Result);

    std::string FBase;
    std::string FLastError;
};
