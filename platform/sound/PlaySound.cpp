/*
 * Forwards each request to the sound service; the module handle and flags are ignored, and the
 * result is 1.
 */
#include "PlaySound.h"

#include "SoundService.h"

BOOL PlaySoundA(const char* pszSound, HMODULE hmod, DWORD fdwSound)
{
    return PlaySoundA(pszSound, hmod, fdwSound, MonoNow());
}

BOOL PlaySoundA(const char* pszSound, HMODULE, DWORD, TMonoNs When)
{
    if (!pszSound) {
        SoundService().Silence(When);
        return 1;
    }
    SoundService().Play(pszSound, When);
    return 1;
}
