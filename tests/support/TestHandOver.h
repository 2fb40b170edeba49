#pragma once
// The hand-over of a timer driven by a TFakeMsClock: a worker's call waits in the clock's queue
// until the test's thread runs it while it moves the clock. One per timer.

#include "FakeMsClock.h"
#include "HandOver.h"

#include <memory>

class TTestHandOver final : public THandOver {
public:
    explicit TTestHandOver(std::shared_ptr<TFakeMsClock> Clock);

    bool Synchronize(const std::function<void()>& Operation) override;
    void Withdraw() override;

private:
    std::shared_ptr<TFakeMsClock> FClock;
    const std::uint64_t FChannel;
};
