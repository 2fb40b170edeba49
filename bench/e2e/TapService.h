#pragma once
// The sound service between PlaySoundA and the engine: passes every call on and notes it, so the
// benchmark knows which ticks asked for a click and when the GUI thread asked.

#include "MonoTime.h"
#include "SoundService.h"

#include <string>
#include <vector>

class TTapService final : public TSoundService {
public:
    struct TCall {
        TMonoNs At;   // when PlaySoundA was called
        TMonoNs When; // the moment it asked the sound to be placed by
        std::string Name;
    };

    explicit TTapService(TSoundService& Engine) : FEngine(Engine) {}

    void Play(std::string_view Name, TMonoNs When) override;
    void Silence(TMonoNs When) override { FEngine.Silence(When); }

    std::vector<TCall> Calls; // GUI thread

private:
    TSoundService& FEngine;
};
