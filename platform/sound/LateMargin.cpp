// EndRun runs on the audio thread: arithmetic on a fixed array and atomic stores only.
#include "LateMargin.h"

#include <algorithm>

namespace {

TMonoNs WholeMsAbove(TMonoNs Ns)
{
    constexpr TMonoNs Ms = 1'000'000;
    return (Ns + Ms - 1) / Ms * Ms;
}

} // namespace

void TLateMargin::EndRun(const TLateness& Run) noexcept
{
    if (Run.Starts == 0)
        return;
    const TMonoNs margin = Margin();
    // Worst counts from the margin the run had, so a negative one lets the margin shrink again.
    FNeeds[FRuns % Remembered] = margin + Run.Worst;
    ++FRuns;
    const auto counted = static_cast<std::ptrdiff_t>(std::min(FRuns, Remembered));
    const TMonoNs need = *std::max_element(FNeeds.begin(), FNeeds.begin() + counted);
    // From a 6 ms margin, a Worst of 3.2 ms needs 9.2 ms, which rounds up to 10 and becomes 11.
    const TMonoNs next = need <= Floor ? Floor : std::min(Cap, WholeMsAbove(need) + Headroom);
    FMargin.store(next, std::memory_order_relaxed);
    if (next <= margin)
        return;
    // Stored before the release increment, so whoever reads the new count from Raises() sees these
    // too.
    FLastLate.store(Run.Worst, std::memory_order_relaxed);
    FLastFrom.store(margin, std::memory_order_relaxed);
    FRaises.fetch_add(1, std::memory_order_release);
}
