#pragma once
// Finds the file a sound name stands for. An absolute name is used as it is; a relative
// one (the defaults Sound1.wav to Sound4.wav carry no folder) is looked for in the
// current directory, then in each search folder in turn: beside the executable, then
// the installed data folder. Only metadata is read; Find runs on the loader thread.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// A found file and what tells an edited file from the one decoded before.
struct TSoundFileKey {
    std::filesystem::path Path;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Modified{};

    bool operator==(const TSoundFileKey&) const = default;
};

// A path Qt gives, in the file system's own encoding.
std::filesystem::path ToPath(const QString& Path);

class TSoundLocator {
public:
    explicit TSoundLocator(std::vector<std::filesystem::path> SearchDirs);

    // Beside the executable and the data folder where the installation puts it beside
    // the executable (so a moved installation finds it), cadentix/ in the XDG data folders,
    // and the data folder the program was built for. GUI thread, after the application
    // object exists (without it, the executable's folders are left out).
    static std::vector<std::filesystem::path> DefaultSearchDirs();

    // The first regular file the name reaches, or nothing.
    std::optional<TSoundFileKey> Find(std::string_view Name) const;

private:
    std::vector<std::filesystem::path> FSearchDirs;
};
