#include "SoundService.h"

namespace {

// Stands in until the audio engine is built in: it keeps the call shape and plays nothing.
class TSilentService final : public TSoundService {
public:
    void Play(std::string_view, TMonoNs) override {}
    void Silence() override {}
};

TSoundService* gOverride = nullptr;

TSoundService& DefaultService()
{
    static TSilentService service;
    return service;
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
