// Builds without QtDBus have no way to reach rtkit: the direct calls are all there is.

#include "RealtimeKit.h"

bool AskRealtimeKitForRealTime(pid_t, int)
{
    return false;
}

bool AskRealtimeKitForNice(pid_t, int)
{
    return false;
}
