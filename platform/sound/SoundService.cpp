#include "SoundService.h"

#include "SoundEngine.h"

namespace {

TSoundService* gOverride = nullptr;

// Built at the first sound, so a program (or test) that installs its own service never
// opens an audio device.
TSoundService& DefaultService()
{
    static TSoundEngine engine(TSoundEngineConfig::FromEnvironment());
    return engine;
}

} // namespace

TSoundService& SoundService()
{
    return gOverride ? *gOverride : DefaultService();
}

void SetSoundService(TSoundService* Service)
{
    gOverride = Service;
}
