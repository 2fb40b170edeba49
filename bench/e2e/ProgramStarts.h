#pragma once
// Starts of the program's sound path from a fresh process, heard on the sound server's sink
// monitor: a player started against the running server, which plays a click as soon as its
// output is open, over and over; and once where no server answers until, 4 s in, the server
// answers at the address it was given (what it says on standard error, and when).

#include "MonoTime.h"
#include "OnsetFinder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TProgramStarts {
public:
    // Player: the click-track player (BPM, SUBDIV, SECONDS); SoundDir: the sounds it plays.
    TProgramStarts(std::filesystem::path Player, const std::filesystem::path& SoundDir);

    // Count starts in a row, each given 1.2 s; prints how soon each was heard.
    void Starts(int Count) const;
    // One start with no server at its address and the server there from 4 s on: 12 s of clicks
    // at 120 BPM. Prints what the player said and when, and the clicks heard once it said so.
    void WithoutServer() const;

private:
    struct TStart {
        TMonoNs Launched = 0;
        std::vector<std::pair<TMonoNs, std::string>> Said; // lines on standard error, as they came
    };
    // Runs the player with Args for Seconds (ended then if still running), with Environment
    // changed so; meanwhile calls During once, at Moment seconds after the launch.
    TStart Launch(const std::vector<std::string>& Args, const std::vector<std::string>& Environment, double Seconds,
                  double Moment = -1, const std::function<void()>& During = {}) const;

    std::filesystem::path FPlayer;
    std::filesystem::path FSoundDir;
    TOnsetFinder FFinder;
};
