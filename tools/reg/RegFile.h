#pragma once
// Registry files in regedit's text format ("Windows Registry Editor Version 5.00"): read
// into a list of edits that can be checked whole before any is made, and written from a
// key with everything below it. Written files are UTF-16LE with a byte-order mark and CRLF
// line ends, as regedit writes them; read files may also be UTF-8.

#include "RegistryHive.h"

#include <string>
#include <vector>

struct TRegEdit {
    enum class TKind { ekCreateKey, ekDeleteKey, ekSetValue, ekDeleteValue };
    TKind Kind = TKind::ekCreateKey;
    std::string Key;
    std::string Name;
    TRegValue Value;
};

class TRegFile {
public:
    static constexpr const char* Header = "Windows Registry Editor Version 5.00";
    static constexpr const char* RootName = "HKEY_CURRENT_USER";

    // The hive path of a full key name under HKEY_CURRENT_USER (or HKCU); false for any
    // other root.
    static bool ToHivePath(const std::string& FullName, std::string& Path);
    static std::string ToFullName(const std::string& Path);
    // False, with Error saying so, for a key or value name (What) the registry cannot hold.
    static bool CheckName(const std::string& Name, const char* What, std::string& Error);
    // The same for a key's name, which a registry file also cannot hold with a line break in it
    // (its own line would end there): such a key could be made but never backed up.
    static bool CheckKeyName(const std::string& Name, std::string& Error);

    // Reads a whole file. On failure Error names the line and what is wrong with it.
    static bool Parse(const std::string& Bytes, std::vector<TRegEdit>& Edits, std::string& Error);
    // Makes the edits as one change where the hive allows it.
    static bool Apply(TRegistryHive& Hive, const std::vector<TRegEdit>& Edits, std::string& Error);
    // The file's bytes for Key and everything below it.
    static bool Export(TRegistryHive& Hive, const std::string& Key, std::string& Bytes, std::string& Error);

    // Where Text stops being valid UTF-8 (or UTF-16), or npos when it is valid throughout.
    static std::size_t InvalidUtf8At(const std::string& Text);
    static std::size_t LoneSurrogateAt(const std::u16string& Text);
    // Text conversions between the hive's UTF-8 and the file's UTF-16LE.
    static std::string Utf16ToUtf8(const std::u16string& Text);
    static std::u16string Utf8ToUtf16(const std::string& Text);
};
