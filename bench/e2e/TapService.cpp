/*
 * Times each request before forwarding it, so the engine's work doesn't count.
 */
#include "TapService.h"

void TTapService::Play(std::string_view Name, TMonoNs When)
{
    const TMonoNs at = MonoNow();
    FEngine.Play(Name, When);
    Calls.push_back({at, When, std::string(Name)});
}
