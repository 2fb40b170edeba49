// What the timing replies show of a sound server's graph: a PipeWire-like graph taking whole
// quanta of the stream at each cycle, asked at the pace the output asks (about a millisecond
// apart right after an uncork, 50 ms apart later), against a server reading on as it plays.
#include "GraphCycle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr TMonoNs Ms = 1'000'000;
constexpr TMonoNs Origin = 5'000'000'000'000;

// A server whose graph takes Quantum frames at each cycle (every Quantum / Rate, from
// Origin), or with Quantum 0 reads on frame by frame; it takes a request Wait after it was
// sent and answers Wait after that.
struct TGraph {
    std::int64_t Quantum = 1024;
    TMonoNs Wait = 200'000;

    std::int64_t ReadAt(TMonoNs Time) const
    {
        const std::int64_t frames = (Time - Origin) * Rate / 1'000'000'000;
        return Quantum == 0 ? frames : (frames / Quantum + 1) * Quantum;
    }
    // Sends a request at each of Asks, notes each reply, and returns how many replies came
    // before the cycle had shown.
    int Ask(TGraphCycle& Cycle, const std::vector<TMonoNs>& Asks) const
    {
        int before = 0;
        for (const TMonoNs asked : Asks) {
            if (Cycle.CyclesShown() == 0)
                ++before;
            Cycle.Note(ReadAt(asked + Wait), asked, asked + 2 * Wait);
        }
        return before;
    }
};

// Requests from Start on, Spacing apart.
std::vector<TMonoNs> Asks(TMonoNs Start, TMonoNs Spacing, int Count)
{
    std::vector<TMonoNs> asks;
    for (int i = 0; i < Count; ++i)
        asks.push_back(Start + i * Spacing);
    return asks;
}

TEST(GraphCycleTest, TheQuantumComesFromTheStepsBetweenRepliesCloseTogether)
{
    struct TCase {
        std::string Name;
        std::int64_t Quantum; // the graph's, 0: none
        TMonoNs First;        // the first request, after the graph's first cycle began
        TMonoNs Spacing;      // between requests
        int Replies;
        std::int64_t Learnt;
    };
    const TCase cases[] = {
        {"VM quantum, replies a millisecond apart", 1024, 3 * Ms, Ms + 400'000, 40, 1024},
        {"desktop quantum, replies a millisecond apart", 256, 3 * Ms, Ms + 400'000, 20, 256},
        // What the write requests' replies do: the server asks for frames every third cycle.
        {"VM quantum, replies every third cycle", 1024, 100'000, 64 * Ms, 10, 0},
        {"desktop quantum, replies 50 ms apart", 256, 3 * Ms, 50 * Ms, 10, 0},
        {"a server reading on as it plays", 0, 3 * Ms, Ms + 400'000, 20, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGraphCycle cycle;
        TGraph graph;
        graph.Quantum = c.Quantum;
        graph.Ask(cycle, Asks(Origin + c.First, c.Spacing, c.Replies));
        EXPECT_EQ(cycle.Quantum(), c.Learnt);
        EXPECT_EQ(cycle.CycleTime(), c.Learnt > 0 ? c.Learnt * 1'000'000'000 / Rate
                                                      : TGraphCycle::AssumedQuantum * 1'000'000'000 / Rate);
    }
}

TEST(GraphCycleTest, AQuantumIsKeptAcrossRunsAndFollowsTheGraphOnceItsStepsShowAnother)
{
    TGraphCycle cycle;
    TGraph graph;
    graph.Quantum = 256;
    graph.Ask(cycle, Asks(Origin, Ms + 400'000, 60));
    ASSERT_EQ(cycle.Quantum(), 256);

    // Corked and uncorked: the next run starts with what the last showed.
    cycle.Restart();
    EXPECT_EQ(cycle.Quantum(), 256);
    graph.Quantum = 1024; // the client that held the graph at 256 left
    graph.Ask(cycle, Asks(Origin + 10'000 * Ms, Ms + 400'000, 40));
    EXPECT_EQ(cycle.Quantum(), 256) << "the steps of both quanta are whole numbers of the smaller";
    graph.Ask(cycle, Asks(Origin + 10'100 * Ms, Ms + 400'000, 200));
    EXPECT_EQ(cycle.Quantum(), 1024);
}

TEST(GraphCycleTest, AStepOfLessThanAQuantumLeavesTheOneKnown)
{
    TGraphCycle cycle;
    TGraph graph;
    graph.Ask(cycle, Asks(Origin, Ms + 400'000, 40));
    ASSERT_EQ(cycle.Quantum(), 1024);
    // The stream ran dry: one cycle took only the 300 frames that had been written.
    const TMonoNs at = Origin + 300 * Ms;
    const std::int64_t read = graph.ReadAt(at);
    cycle.Restart();
    cycle.Note(read, at, at + Ms);
    cycle.Note(read + 300, at + Ms, at + 2 * Ms);
    cycle.Note(read + 1324, at + 22 * Ms, at + 23 * Ms);
    cycle.Note(read + 2348, at + 23 * Ms, at + 24 * Ms);
    EXPECT_EQ(cycle.Quantum(), 1024);
}

TEST(GraphCycleTest, RepliesCloseAroundACyclePinDownWhenFrameZeroIsHeard)
{
    TGraph graph;
    {
        SCOPED_TRACE("replies a millisecond apart from an uncork 5 ms into a 21 ms cycle");
        TGraphCycle cycle;
        EXPECT_EQ(cycle.Unsure(), INT64_MAX);
        const int before = graph.Ask(cycle, Asks(Origin + 5 * Ms, Ms + 400'000, 20));
        // The cycle comes at 21.3 ms, the first reply after it at most a reply's spacing later.
        EXPECT_GE(before, 11);
        EXPECT_LE(before, 13);
        EXPECT_EQ(cycle.CyclesShown(), 1);
        EXPECT_LE(cycle.Unsure(), Ms + 400'000 + 2 * graph.Wait);
        cycle.Restart();
        EXPECT_EQ(cycle.CyclesShown(), 0) << "a new run has not shown its cycle yet";
        EXPECT_EQ(cycle.Unsure(), INT64_MAX);
    }
    {
        SCOPED_TRACE("replies 50 ms apart: every one may have come late after its cycle");
        TGraphCycle cycle;
        graph.Ask(cycle, Asks(Origin + 5 * Ms, 50 * Ms, 10));
        EXPECT_EQ(cycle.CyclesShown(), 0);
        EXPECT_GT(cycle.Unsure(), 4 * Ms);
    }
    {
        SCOPED_TRACE("replies a millisecond apart that each waited 3 ms in the server");
        TGraphCycle cycle;
        TGraph slow;
        slow.Wait = 3 * Ms;
        slow.Ask(cycle, Asks(Origin + 5 * Ms, Ms, 40));
        EXPECT_EQ(cycle.CyclesShown(), 0);
        EXPECT_LE(cycle.Unsure(), Ms + 2 * slow.Wait);
        EXPECT_GT(cycle.Unsure(), 2 * slow.Wait);
    }
}

} // namespace
