#pragma once
// The version calls of Windows: the path of the running program, and the version resource
// of an executable file read into a buffer and looked up in it by path
// ("\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\041103A4\\FileVersion").
// On Windows they are the system's own. Elsewhere the program has no version resource, so
// the same calls answer for the running executable from the values compiled into it, and
// for any other file as for a file without one.

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <winver.h>

#else

#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using HMODULE = void*;

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
constexpr DWORD VFT_APP = 0x00000001;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Only the running program (hModule null) is known. Returns the length copied without the
// terminator, or nSize when the path was cut short; 0 on failure.
DWORD GetModuleFileNameA(HMODULE hModule, char* lpFilename, DWORD nSize);

// The buffer size GetFileVersionInfoA needs for lptstrFilename; 0 when it has no version
// resource. *lpdwHandle is set to 0.
DWORD GetFileVersionInfoSizeA(const char* lptstrFilename, DWORD* lpdwHandle);

// Reads the version resource into lpData (dwLen bytes); dwHandle is ignored.
BOOL GetFileVersionInfoA(const char* lptstrFilename, DWORD dwHandle, DWORD dwLen, void* lpData);

// Finds lpSubBlock in a buffer filled by GetFileVersionInfoA; names are case-insensitive.
// *lplpBuffer points into pBlock; *puLen is the size of the fixed part, the byte count of
// the translation table, or the length of a string with its terminator.
BOOL VerQueryValueA(const void* pBlock, const char* lpSubBlock, void** lplpBuffer, UINT* puLen);

#endif
