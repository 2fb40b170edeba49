/*
 * Carries out the hive's operations on the Windows registry, under FBase within HKEY_CURRENT_USER.
 * Each operation builds its full path, opens a handle with just the rights it needs where it needs
 * one, and turns the Windows result into a TRegStatus through Status, which also keeps the error
 * text. Names and text data are UTF-8 on the caller's side and UTF-16 in the registry, converted
 * on the way in and out. No handle outlives the call that opened it.
 */
#include "WinRegistryHive.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

using TKeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)>;

std::wstring Widen(const std::string& Text)
{
    if (Text.empty())
        return {};
    // The length is passed explicitly, so NULs inside the text are converted like other characters
    // and no terminator is added. The first call only measures, the second fills the string.
    const int Size = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Wide.data(), Length);
    return Wide;
}

std::string Narrow(const std::wstring& Wide)
{
    if (Wide.empty())
        return {};
    const int Size = static_cast<int>(Wide.size());
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string Text(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, Text.data(), Length, nullptr, nullptr);
    return Text;
}

// The types whose data is converted between UTF-8 and UTF-16; data of other types crosses byte for
// byte.
bool IsText(TRegDataType Type)
{
    return Type == TRegDataType::rdString || Type == TRegDataType::rdExpandString
        || Type == TRegDataType::rdMultiString;
}

// Text data goes across whole, its NULs included, so the byte counts stay exact.
std::vector<std::uint8_t> ToRegistryBytes(const TRegValue& Value)
{
    if (!IsText(Value.Type))
        return Value.Data;
    // The byte count changes here: "A" with its NUL is 2 bytes in Value.Data and 4 in the
    // registry.
    const std::wstring Wide = Widen(std::string(Value.Data.begin(), Value.Data.end()));
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Wide.data());
    return std::vector<std::uint8_t>(Bytes, Bytes + Wide.size() * sizeof(wchar_t));
}

std::vector<std::uint8_t> FromRegistryBytes(TRegDataType Type, const std::vector<std::uint8_t>& Data)
{
    if (!IsText(Type))
        return Data;
    // Whole UTF-16 units only: 5 bytes of data give 2 units, and the odd last byte is dropped.
    // Copying into the wide string also avoids reading the byte buffer as wchar_t.
    std::wstring Wide(Data.size() / sizeof(wchar_t), L'\0');
    std::copy_n(Data.begin(), Wide.size() * sizeof(wchar_t), reinterpret_cast<std::uint8_t*>(Wide.data()));
    const std::string Text = Narrow(Wide);
    return std::vector<std::uint8_t>(Text.begin(), Text.end());
}

// On failure the returned handle is null, which unique_ptr never passes to RegCloseKey, and Result
// holds the reason for the caller to give to Status.
TKeyHandle OpenHandle(const std::wstring& Path, REGSAM Access, LONG& Result)
{
    HKEY Key = nullptr;
    Result = RegOpenKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, Access, &Key);
    return TKeyHandle(Result == ERROR_SUCCESS ? Key : nullptr, &RegCloseKey);
}

} // namespace

TWinRegistryHive::TWinRegistryHive(std::string Base) : FBase(std::move(Base)) {}

std::string TWinRegistryHive::Location() const
{
    return FBase.empty() ? "HKEY_CURRENT_USER" : "HKEY_CURRENT_USER\\" + FBase;
}

// Key is relative to FBase, so every path given to Windows has to come through here to stay below
// it.
std::wstring TWinRegistryHive::FullPath(const std::string& Key) const
{
    return Widen(JoinPath(FBase, Key));
}

// A missing key or value is an ordinary answer, not a failure: neither rsNotFound nor rsOk touches
// FLastError, which therefore keeps the text of the last real failure.
TRegStatus TWinRegistryHive::Status(long Result)
{
    if (Result == ERROR_SUCCESS)
        return TRegStatus::rsOk;
    if (Result == ERROR_FILE_NOT_FOUND)
        return TRegStatus::rsNotFound;
    wchar_t* Text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(Result), 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    // Text stays null when the system has no message for the code, and the number is shown
    // instead.
    FLastError = Text ? Narrow(Text) : "registry error " + std::to_string(Result);
    LocalFree(Text);
    // System messages end in a line break, which would otherwise show up in the caller's text.
    while (!FLastError.empty() && (FLastError.back() == '\n' || FLastError.back() == '\r'))
        FLastError.pop_back();
    return TRegStatus::rsFailed;
}

bool TWinRegistryHive::CanOpen(const std::string& Key, TRegAccess Access)
{
    LONG Result = 0;
    // The handle is a temporary and closes at the end of this statement; only the result of
    // opening counts. Asking for KEY_ALL_ACCESS makes a key that can merely be read fail for
    // raFull.
    OpenHandle(FullPath(Key), Access == TRegAccess::raFull ? KEY_ALL_ACCESS : KEY_READ, Result);
    return Status(Result) == TRegStatus::rsOk;
}

bool TWinRegistryHive::CreateKey(const std::string& Key)
{
    HKEY Handle = nullptr;
    // An existing key is opened rather than refused, so creating it twice succeeds, and missing
    // parent keys are made on the way.
    const LONG Result = RegCreateKeyExW(HKEY_CURRENT_USER, FullPath(Key).c_str(), 0, nullptr,
        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Handle, nullptr);
    TKeyHandle Owner(Result == ERROR_SUCCESS ? Handle : nullptr, &RegCloseKey);
    return Status(Result) == TRegStatus::rsOk;
}

TRegStatus TWinRegistryHive::DeleteKey(const std::string& Key)
{
    const std::wstring Path = FullPath(Key);
    // Key is tested apart from Path because with a base set, a Key without any parts would still
    // lead to a path, that of the base itself. The delete below takes the whole tree under the
    // key.
    if (SplitPath(Key).empty() || Path.empty()) {
        FLastError = "the root key cannot be deleted";
        return TRegStatus::rsFailed;
    }
    return Status(RegDeleteTreeW(HKEY_CURRENT_USER, Path.c_str()));
}

TRegStatus TWinRegistryHive::ReadValue(const std::string& Key, const std::string& Name, TRegValue& Value)
{
    LONG Result = 0;
    const TKeyHandle Handle = OpenHandle(FullPath(Key), KEY_QUERY_VALUE, Result);
    if (!Handle)
        return Status(Result);
    const std::wstring WideName = Widen(Name);
    DWORD Type = REG_NONE;
    DWORD Size = 0;
    std::vector<std::uint8_t> Data;
    // Starts with an empty buffer and repeats until the data fits. For a 12-byte value the first
    // pass only reports Size 12 and the second reads it; an empty value needs one pass. If another
    // program enlarges the value in between, the loop goes round again.
    do {
        Data.resize(Size);
        Result = RegQueryValueExW(Handle.get(), WideName.c_str(), nullptr, &Type, Data.data(), &Size);
    } while (Result == ERROR_MORE_DATA || (Result == ERROR_SUCCESS && Size > Data.size()));
    if (Result != ERROR_SUCCESS)
        return Status(Result);
    // The value may have shrunk since the buffer was sized, so only the bytes actually read are
    // kept. Value is not touched before this point, and stays as it was on failure.
    Data.resize(Size);
    Value.Type = static_cast<TRegDataType>(Type);
    Value.Data = FromRegistryBytes(Value.Type, Data);
    return TRegStatus::rsOk;
}

TRegStatus TWinRegistryHive::WriteValue(const std::string& Key, const std::string& Name, const TRegValue& Value)
{
    LONG Result = 0;
    // Opens without creating: writing to a key that does not exist gives rsNotFound, so CreateKey
    // has to come first.
    const TKeyHandle Handle = OpenHandle(FullPath(Key), KEY_SET_VALUE, Result);
    if (!Handle)
        return Status(Result);
    const std::vector<std::uint8_t> Data = ToRegistryBytes(Value);
    return Status(RegSetValueExW(Handle.get(), Widen(Name).c_str(), 0, static_cast<DWORD>(Value.Type),
        Data.data(), static_cast<DWORD>(Data.size())));
}

TRegStatus TWinRegistryHive::DeleteValue(const std::string& Key, const std::string& Name)
{
    LONG Result = 0;
    const TKeyHandle Handle = OpenHandle(FullPath(Key), KEY_SET_VALUE, Result);
    if (!Handle)
        return Status(Result);
    // A missing value gives rsNotFound, the same answer as a missing key.
    return Status(RegDeleteValueW(Handle.get(), Widen(Name).c_str()));
}

TRegStatus TWinRegistryHive::SubKeyNames(const std::string& Key, std::vector<std::string>& Names)
{
    Names.clear();
    LONG Result = 0;
    const TKeyHandle Handle = OpenHandle(FullPath(Key), KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, Result);
    if (!Handle)
        return Status(Result);
    DWORD Longest = 0;
    Result = RegQueryInfoKeyW(Handle.get(), nullptr, nullptr, nullptr, nullptr, &Longest, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    if (Result != ERROR_SUCCESS)
        return Status(Result);
    // Longest leaves out the terminating NUL, for which the enumeration needs room: a longest name
    // of 7 characters takes a buffer of 8.
    std::wstring Buffer(Longest + 1, L'\0');
    for (DWORD Index = 0;; ++Index) {
        // Length is the buffer's room going in and the name's length coming out, so it must be set
        // anew for each name.
        DWORD Length = static_cast<DWORD>(Buffer.size());
        Result = RegEnumKeyExW(Handle.get(), Index, Buffer.data(), &Length, nullptr, nullptr, nullptr, nullptr);
        if (Result == ERROR_NO_MORE_ITEMS)
            break;
        if (Result != ERROR_SUCCESS)
            return Status(Result);
        Names.push_back(Narrow(Buffer.substr(0, Length)));
    }
    // In name order, ASCII case folded, whatever the system enumerates: as the store file lists them.
    const auto Folded = [](std::string Name) {
        std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) {
            return static_cast<char>(C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C);
        });
        return Name;
    };
    // Only copies are folded; the names returned keep their case. "beta" comes before "Zeta",
    // though plain byte order would put the capital first.
    std::sort(Names.begin(), Names.end(), [&](const std::string& A, const std::string& B) {
        return Folded(A) < Folded(B);
    });
    return TRegStatus::rsOk;
}

// Works as SubKeyNames does, but leaves the names in the order the system gives. A key's default
// value, when set, is listed as an empty name.
TRegStatus TWinRegistryHive::ValueNames(const std::string& Key, std::vector<std::string>& Names)
{
    Names.clear();
    LONG Result = 0;
    const TKeyHandle Handle = OpenHandle(FullPath(Key), KEY_QUERY_VALUE, Result);
    if (!Handle)
        return Status(Result);
    DWORD Longest = 0;
    Result = RegQueryInfoKeyW(Handle.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        &Longest, nullptr, nullptr, nullptr);
    if (Result != ERROR_SUCCESS)
        return Status(Result);
    // Here too the longest length excludes the NUL.
    std::wstring Buffer(Longest + 1, L'\0');
    for (DWORD Index = 0;; ++Index) {
        DWORD Length = static_cast<DWORD>(Buffer.size());
        Result = RegEnumValueW(Handle.get(), Index, Buffer.data(), &Length, nullptr, nullptr, nullptr, nullptr);
        if (Result == ERROR_NO_MORE_ITEMS)
            break;
        if (Result != ERROR_SUCCESS)
            return Status(Result);
        Names.push_back(Narrow(Buffer.substr(0, Length)));
    }
    return TRegStatus::rsOk;
}
