/*
 * Runs GUI-thread calls at once, since queuing them would block the thread that empties the queue;
 * other calls go through the clock's channel.
 */
#include "TestHandOver.h"

TTestHandOver::TTestHandOver(std::shared_ptr<TFakeMsClock> Clock) : FClock(std::move(Clock)), FChannel(FClock->OpenChannel()) {}

bool TTestHandOver::Synchronize(const std::function<void()>& Operation)
{
    if (FClock->OnGuiThread()) {
        Operation();
        return true;
    }
    return FClock->Hand(FChannel, Operation);
}

void TTestHandOver::Withdraw()
{
    FClock->Close(FChannel);
}
