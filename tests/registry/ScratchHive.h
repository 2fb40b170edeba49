#pragma once
// A hive of its own for one test, never the user's: a store file in a fresh temporary
// folder, or on Windows a scratch key below HKEY_CURRENT_USER\Software. Removed afterwards.

#include "RegistryHive.h"

#include <filesystem>
#include <memory>
#include <string>

#ifdef _WIN32
#include "WinRegistryHive.h"
#include <windows.h>
#else
#include "SqliteHive.h"
#include <cstdlib>
#endif

class TScratchHive {
public:
    TScratchHive()
    {
#ifdef _WIN32
        static int Count = 0;
        FBase = "Software\\CadentixTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Count);
        HKEY Key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, FBase.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr)
            == ERROR_SUCCESS)
            RegCloseKey(Key);
#else
        std::string Template = (std::filesystem::temp_directory_path() / "cadentix-hive.XXXXXX").string();
        FFolder = ::mkdtemp(Template.data());
        FBase = (std::filesystem::path(FFolder) / "registry.db").string();
#endif
    }

    ~TScratchHive()
    {
#ifdef _WIN32
        RegDeleteTreeA(HKEY_CURRENT_USER, FBase.c_str());
#else
        std::error_code Error;
        std::filesystem::permissions(FFolder, std::filesystem::perms::owner_all, Error);
        std::filesystem::remove_all(FFolder, Error);
#endif
    }

    TScratchHive(const TScratchHive&) = delete;
    TScratchHive& operator=(const TScratchHive&) = delete;

    // A new connection to the same hive, as another program or a later run would make.
    std::shared_ptr<TRegistryHive> Open() const
    {
#ifdef _WIN32
        return std::make_shared<TWinRegistryHive>(FBase);
#else
        return std::make_shared<TSqliteHive>(FBase);
#endif
    }

    // The store file (or the scratch key's path).
    const std::string& Path() const { return FBase; }
    const std::string& Folder() const { return FFolder; }

private:
    std::string FBase;
    std::string FFolder;
};
