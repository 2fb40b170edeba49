// The version calls for systems without version resources: the running executable answers
// with the values the Windows resource is built from, laid out in a buffer of our own that
// only VerQueryValueA reads.

#include "VersionInfo.h"

#include "VersionValues.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr DWORD BlockMagic = 0x43445856; // "VXDC": a buffer this file filled

// Both pointers refer to string literals, so an entry owns nothing.
struct TVersionString {
    const char* Key;
    const char* Value;
};

constexpr std::array<TVersionString, 7> VersionStrings{{
    {"CompanyName", CADENTIX_COMPANY_NAME},
    {"FileDescription", CADENTIX_FILE_DESCRIPTION},
    {"FileVersion", CADENTIX_FILE_VERSION},
    {"InternalName", CADENTIX_INTERNAL_NAME},
    {"OriginalFilename", CADENTIX_ORIGINAL_FILENAME},
    {"ProductName", CADENTIX_PRODUCT_NAME},
    {"ProductVersion", CADENTIX_PRODUCT_VERSION},
}};

// Buffer layout: magic, fixed part, translation (language in the low word, code page in
// the high word, as Windows keeps it), then "Key\0Value\0" pairs ended by an empty key.
constexpr std::size_t FixedOffset = sizeof(DWORD);
// The fixed part is 13 DWORDs, 52 bytes: it starts at 4, the translation at 56 and the strings at
// 60.
constexpr std::size_t TranslationOffset = FixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr std::size_t StringsOffset = TranslationOffset + sizeof(DWORD);

// Packs two 16-bit halves: MakeLong(1, 2) is 0x00010002. Low must fit in 16 bits, or its upper
// bits mix into High.
constexpr DWORD MakeLong(DWORD High, DWORD Low)
{
    return (High << 16) | Low;
}

VS_FIXEDFILEINFO FixedInfo()
{
    VS_FIXEDFILEINFO info{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = VS_FFI_STRUCVERSION;
    info.dwFileVersionMS = MakeLong(CADENTIX_VERSION_MAJOR, CADENTIX_VERSION_MINOR);
    info.dwFileVersionLS = MakeLong(CADENTIX_VERSION_PATCH, CADENTIX_VERSION_TWEAK);
    info.dwProductVersionMS = info.dwFileVersionMS;
    info.dwProductVersionLS = info.dwFileVersionLS;
    info.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    info.dwFileOS = VOS_NT_WINDOWS32;
    info.dwFileType = VFT_APP;
    return info;
}

// Built on the first call and kept until the program ends. The size query and the copy both use
// this one block, so the size reported is the size copied.
const std::vector<char>& Block()
{
    static const std::vector<char> block = [] {
        std::vector<char> bytes(StringsOffset);
        const VS_FIXEDFILEINFO fixed = FixedInfo();
        const DWORD translation = MakeLong(CADENTIX_VERSION_CODEPAGE, CADENTIX_VERSION_LANGUAGE);
        std::memcpy(bytes.data(), &BlockMagic, sizeof BlockMagic);
        std::memcpy(bytes.data() + FixedOffset, &fixed, sizeof fixed);
        std::memcpy(bytes.data() + TranslationOffset, &translation, sizeof translation);
        for (const TVersionString& entry : VersionStrings) {
            // The + 1 takes in the terminator, by which FindString tells where a key or a value
            // ends.
            bytes.insert(bytes.end(), entry.Key, entry.Key + std::strlen(entry.Key) + 1);
            bytes.insert(bytes.end(), entry.Value, entry.Value + std::strlen(entry.Value) + 1);
        }
        // The empty key that ends the walk in FindString; without it the search for an unknown
        // name would run past the buffer.
        bytes.push_back('\0');
        return bytes;
    }();
    return block;
}

// Compares the files themselves, not the spelling of their paths, so a relative path or a symbolic
// link to the executable matches too. A path that doesn't exist sets the error code and gives
// false instead of throwing.
bool IsRunningExecutable(const char* FileName)
{
    if (!FileName)
        return false;
    std::error_code error;
    return std::filesystem::equivalent(FileName, "/proc/self/exe", error);
}

// Folds only the letters A to Z, so the result doesn't depend on the locale.
bool SameName(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(A[i]) != lower(B[i]))
            return false;
    }
    return true;
}

// The non-empty parts of a path such as "\\StringFileInfo\\041103A4\\FileVersion".
std::vector<std::string_view> PathParts(std::string_view Path)
{
    // The parts are views into Path and are valid only as long as the caller's string is.
    std::vector<std::string_view> parts;
    while (!Path.empty()) {
        const std::size_t end = Path.find('\\');
        const std::string_view part = Path.substr(0, end);
        if (!part.empty())
            parts.push_back(part);
        // Must come before the step below: npos + 1 wraps to 0, which would remove nothing and
        // loop forever.
        if (end == std::string_view::npos)
            break;
        Path.remove_prefix(end + 1);
    }
    return parts;
}

// Hands out a pointer into the caller's buffer, not a copy: it lives as long as that buffer. The
// cast is there because the interface takes a plain void*.
BOOL Found(const char* Where, std::size_t Length, void** lplpBuffer, UINT* puLen)
{
    *lplpBuffer = const_cast<char*>(Where);
    *puLen = static_cast<UINT>(Length);
    return 1;
}

// Walks the key and value pairs from StringsOffset until the empty key. The first match wins; 0
// means the name isn't there, and the outputs are then left as they were.
BOOL FindString(const char* Block, std::string_view Key, void** lplpBuffer, UINT* puLen)
{
    const char* entry = Block + StringsOffset;
    while (*entry) {
        const std::string_view key(entry);
        const char* value = entry + key.size() + 1;
        const std::size_t valueLength = std::strlen(value);
        if (SameName(key, Key))
            return Found(value, valueLength + 1, lplpBuffer, puLen);
        // With the key "FileVersion" (11 characters) the value starts 12 bytes after the entry; a
        // value "1.2" is reported as 4 bytes long, and the next key follows those 4.
        entry = value + valueLength + 1;
    }
    return 0;
}

} // namespace

DWORD GetModuleFileNameA(HMODULE hModule, char* lpFilename, DWORD nSize)
{
    // A zero size has no room even for the terminator, and nSize - 1 below would wrap to a huge
    // count.
    if (hModule || nSize == 0)
        return 0;
    std::error_code error;
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return 0;
    const std::size_t copied = std::min<std::size_t>(path.size(), nSize - 1);
    std::memcpy(lpFilename, path.data(), copied);
    lpFilename[copied] = '\0';
    // A path of 10 characters in a buffer of 11 returns 10; in a buffer of 10 only 9 are copied
    // and the result is 10, the buffer's size, which tells the caller that it was cut.
    return copied < path.size() ? nSize : static_cast<DWORD>(copied);
}

DWORD GetFileVersionInfoSizeA(const char* lptstrFilename, DWORD* lpdwHandle)
{
    if (lpdwHandle)
        *lpdwHandle = 0;
    return IsRunningExecutable(lptstrFilename) ? static_cast<DWORD>(Block().size()) : 0;
}

BOOL GetFileVersionInfoA(const char* lptstrFilename, DWORD, DWORD dwLen, void* lpData)
{
    // A larger buffer is accepted, but only the block's own size is written to it.
    if (!lpData || !IsRunningExecutable(lptstrFilename) || dwLen < Block().size())
        return 0;
    std::memcpy(lpData, Block().data(), Block().size());
    return 1;
}

// Both output pointers must be valid. The length is cleared first, so it is 0 after every failure,
// while *lplpBuffer is written only on success.
BOOL VerQueryValueA(const void* pBlock, const char* lpSubBlock, void** lplpBuffer, UINT* puLen)
{
    *puLen = 0;
    const char* block = static_cast<const char*>(pBlock);
    DWORD magic = 0;
    if (!block || !lpSubBlock)
        return 0;
    // Copied out because the caller's buffer need not be aligned for a DWORD. It must hold at
    // least these four bytes; another magic ends the query before any offset is used.
    std::memcpy(&magic, block, sizeof magic);
    if (magic != BlockMagic)
        return 0;
    const std::vector<std::string_view> parts = PathParts(lpSubBlock);
    // The path "\\" has no non-empty parts and so asks for the fixed part.
    if (parts.empty())
        return Found(block + FixedOffset, sizeof(VS_FIXEDFILEINFO), lplpBuffer, puLen);
    if (parts.size() == 2 && SameName(parts[0], "VarFileInfo") && SameName(parts[1], "Translation"))
        return Found(block + TranslationOffset, sizeof(DWORD), lplpBuffer, puLen);
    // Only the one language and code page table compiled in is known; any other table name gives
    // 0.
    if (parts.size() == 3 && SameName(parts[0], "StringFileInfo") && SameName(parts[1], CADENTIX_VERSION_TABLE))
        return FindString(block, parts[2], lplpBuffer, puLen);
    return 0;
}
