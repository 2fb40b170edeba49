#pragma once
// What PlaySoundA forwards to. The program uses the audio engine; tests install a
// recorder with SetSoundService so that no sound is ever started.

#include "MonoTime.h"

#include <string_view>

class TSoundService {
public:
    virtual ~TSoundService() = default;
    // Starts Name at When, cutting off the sound still playing. Never waits.
    virtual void Play(std::string_view Name, TMonoNs When) = 0;
    // Ends, at When, the sound that is playing then, if any.
    virtual void Silence(TMonoNs When) = 0;
};

// The service PlaySoundA uses now.
TSoundService& SoundService();

// Replaces the service (not owned); nullptr goes back to the default one. GUI thread only.
void SetSoundService(TSoundService* Service);
