#include "SoundEngineConfig.h"

#include "NullOutput.h"
#include "PortAudioOutput.h"
#include "SoundLocator.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The freedesktop sound theme's bell, wherever the data folders put it.
std::filesystem::path DesktopBell()
{
#ifdef _WIN32
    return {};
#else
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');) {
        const std::filesystem::path bell = std::filesystem::path(dir) / "sounds/freedesktop/stereo/bell.oga";
        std::error_code error;
        if (!dir.empty() && std::filesystem::is_regular_file(bell, error))
            return bell;
    }
    return {};
#endif
}

} // namespace

TSoundEngineConfig TSoundEngineConfig::FromEnvironment()
{
    TSoundEngineConfig config;
    const char* env = std::getenv("CADENTIX_AUDIO");
    const std::string choice = env ? env : "";
    if (choice == "null") {
        config.OpenOutput = [] { return std::make_unique<TNullOutput>(); };
        config.RetryFailedOutput = false;
    } else {
        const std::string device = choice == "default" ? "" : choice;
        config.OpenOutput = [device] { return std::make_unique<TPortAudioOutput>(device); };
    }
    config.SearchDirs = TSoundLocator::DefaultSearchDirs();
    config.FallbackFile = DesktopBell();
    return config;
}

