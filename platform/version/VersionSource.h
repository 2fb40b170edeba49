#pragma once
// The version calls as one replaceable source, so that a test can give a version resource
// of its own; and the running program's path as the registry keeps text.

#include "VersionInfo.h"

#include <functional>
#include <string>

// The members stand for GetModuleFileNameA, GetFileVersionInfoSizeA, GetFileVersionInfoA and
// VerQueryValueA, under names that Windows' own macros leave alone.
struct TVersionSource {
    // The running executable, as the calls below take it (in the system's code page on Windows).
    std::function<std::string()> ModuleFileName;
    std::function<DWORD(const char* FileName, DWORD* Handle)> VersionInfoSize;
    std::function<BOOL(const char* FileName, DWORD Handle, DWORD Length, void* Data)> VersionInfo;
    std::function<BOOL(const void* Block, const char* SubBlock, void** Buffer, UINT* Length)> QueryValue;

    // The system's calls, on the running program.
    static TVersionSource System();
};

// The running executable's full path in UTF-8; empty when the system cannot tell.
std::string RunningProgramPath();
