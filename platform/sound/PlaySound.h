#pragma once
// The call through which every sound of the program starts, shaped like the Windows
// multimedia call it stands for: play a file by name without waiting, one sound at a
// time, a null name silences, and the result is never needed.

#include "MonoTime.h"

#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using HMODULE = void*;

constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_FILENAME = 0x00020000;

// Starts the named file at the moment of the call (plus the output's fixed delay).
BOOL PlaySoundA(const char* pszSound, HMODULE hmod, DWORD fdwSound);

// Starts the named file as if it had been requested at When (a monotonic time, such as
// the moment a timer tick fired), so that a late caller does not move the sound.
BOOL PlaySoundA(const char* pszSound, HMODULE hmod, DWORD fdwSound, TMonoNs When);
