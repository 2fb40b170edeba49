// How long the settings take to load and to save (the nine values, each its own committed
// change) on this machine's disk, alone and while another process saves at the same time.
// Usage: registry_bench [FOLDER] [ROUNDS]   (FOLDER: where the scratch store goes; default /tmp)

#include "RegIniFile.h"

#ifdef _WIN32
#include "WinRegistryHive.h"
#else
#include "SqliteHive.h"
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* StoreKey = "Software\\Vorna\\Cadentix";

std::shared_ptr<TRegistryHive> OpenHive(const std::string& Where)
{
#ifdef _WIN32
    return std::make_shared<TWinRegistryHive>(Where);
#else
    return std::make_shared<TSqliteHive>(Where);
#endif
}

// Opens the store afresh, so a timed round includes the opening as well as the writes. Only xpos
// changes with Round; the sound paths are stored as text and need not exist.
void Save(const std::string& Where, int Round)
{
    TRegIniFile Ini(StoreKey, OpenHive(Where));
    Ini.WriteInteger("config", "xpos", Round);
    Ini.WriteInteger("config", "ypos", 87);
    Ini.WriteInteger("config", "haku", 3);
    Ini.WriteInteger("config", "tempo", 120);
    Ini.WriteInteger("config", "Interval", 1);
    for (int Slot = 0; Slot < 4; ++Slot)
        Ini.WriteString("config", "Sound" + std::to_string(Slot), "/home/user/sounds/Sound" + std::to_string(Slot + 1) + ".wav");
}

void Load(const std::string& Where)
{
    TRegIniFile Ini(StoreKey, OpenHive(Where));
    // Volatile keeps the compiler from dropping reads whose results nobody uses.
    volatile int Sink = 0;
    for (const char* Name : {"xpos", "ypos", "tempo", "Interval", "haku"})
        Sink = Sink + Ini.ReadInteger("config", Name, 0);
    for (int Slot = 0; Slot < 4; ++Slot)
        Sink = Sink + static_cast<int>(Ini.ReadString("config", "Sound" + std::to_string(Slot), "").size());
}

// Takes its figures from the sorted times by index: with 50 rounds the median is entry 25 and p90
// entry 45, counted from 0. Rounds must be at least 1, or there is no entry to read.
template <typename TAction>
void Measure(const char* What, int Rounds, TAction Action)
{
    std::vector<double> Ms;
    for (int Round = 0; Round < Rounds; ++Round) {
        const auto Start = TClock::now();
        Action(Round);
        Ms.push_back(std::chrono::duration<double, std::milli>(TClock::now() - Start).count());
    }
    std::sort(Ms.begin(), Ms.end());
    std::printf("%-32s median %7.2f ms   p90 %7.2f ms   max %7.2f ms   (%d rounds)\n", What, Ms[Ms.size() / 2],
        Ms[Ms.size() * 9 / 10], Ms.back(), Rounds);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string Folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    // atoi gives 0 for text that is no number; the floor of 1 keeps Measure from indexing an empty
    // list.
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
#ifdef _WIN32
    const std::string Where = "Software\\CadentixBench";
#else
    const std::string Where = (std::filesystem::path(Folder) / "cadentix-bench-registry.db").string();
    std::filesystem::remove(Where);
#endif
    std::printf("store: %s\n", OpenHive(Where)->Location().c_str());
    // Untimed, so that the first timed round already finds the values there.
    Save(Where, 0);
    Measure("save (nine values)", Rounds, [&](int Round) { Save(Where, Round); });
    Measure("load (nine values)", Rounds, [&](int) { Load(Where); });
#ifndef _WIN32
    // The child saves to the same store without end and leaves only by the SIGKILL below, so it
    // does not flush a second copy of output buffered before the fork.
    const pid_t Other = fork();
    if (Other == 0) {
        for (int Round = 0;; ++Round)
            Save(Where, Round);
    }
    Measure("save, another copy saving too", Rounds, [&](int Round) { Save(Where, Round); });
    Measure("load, another copy saving too", Rounds, [&](int) { Load(Where); });
    kill(Other, SIGKILL);
    // Waits until the child is gone, so it cannot write to the store while the file is being
    // removed.
    waitpid(Other, nullptr, 0);
    std::filesystem::remove(Where);
#endif
    return 0;
}
