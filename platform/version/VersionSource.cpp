/*
 * Binds the system's version calls into a TVersionSource and finds the running program's path.
 * Both paths go through ModulePath, which retries with a larger buffer. On Windows the source
 * keeps the narrow path that its narrow calls take, while RunningProgramPath asks for the wide one
 * and converts it to UTF-8.
 */
#include "VersionSource.h"

#include <vector>

namespace {

// GetModuleFileName* cut a path that does not fit: the buffer grows until it does.
template <typename TChar, typename TCall>
std::basic_string<TChar> ModulePath(TCall Call)
{
    std::vector<TChar> Buffer(260);
    for (;;) {
        const DWORD Length = Call(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
        if (Length == 0)
            return {};
        // Strictly less: a length equal to the buffer's size means a cut path. The buffer then
        // goes from 260 to 520, 1040 and so on.
        if (Length < Buffer.size())
            return std::basic_string<TChar>(Buffer.data(), Length);
        Buffer.resize(Buffer.size() * 2);
    }
}

std::string ModuleFileNameA()
{
    return ModulePath<char>([](HMODULE Module, char* Name, DWORD Size) { return GetModuleFileNameA(Module, Name, Size); });
}

} // namespace

// Fills in all four members, so a caller can replace any one of them and keep the rest.
TVersionSource TVersionSource::System()
{
    TVersionSource Source;
    Source.ModuleFileName = ModuleFileNameA;
    Source.VersionInfoSize = [](const char* FileName, DWORD* Handle) {
        return GetFileVersionInfoSizeA(FileName, Handle);
    };
    Source.VersionInfo = [](const char* FileName, DWORD Handle, DWORD Length, void* Data) {
        return GetFileVersionInfoA(FileName, Handle, Length, Data);
    };
    Source.QueryValue = [](const void* Block, const char* SubBlock, void** Buffer, UINT* Length) {
        return VerQueryValueA(Block, SubBlock, Buffer, Length);
    };
    return Source;
}

#ifdef _WIN32

std::string RunningProgramPath()
{
    const std::wstring Wide = ModulePath<wchar_t>(
        [](HMODULE Module, wchar_t* Name, DWORD Size) { return GetModuleFileNameW(Module, Name, Size); });
    const int Size = static_cast<int>(Wide.size());
    // The first call only measures. Since the size is passed, no terminator is counted and Text
    // gets exactly the bytes the second call writes. An empty path gives 0 and so an empty result.
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
    std::string Text(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, Text.data(), Length, nullptr, nullptr);
    return Text;
}

#else

// The path is the file system's bytes, which are UTF-8 on any current Linux system.
std::string RunningProgramPath()
{
    return ModuleFileNameA();
}

#endif
