#include "SoundLocator.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::optional<TSoundFileKey> Examine(const std::filesystem::path& Candidate)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(Candidate, error))
        return std::nullopt;
    TSoundFileKey key;
    key.Path = std::filesystem::absolute(Candidate, error);
    key.Size = std::filesystem::file_size(Candidate, error);
    key.Modified = std::filesystem::last_write_time(Candidate, error);
    if (error)
        return std::nullopt;
    return key;
}

std::filesystem::path ExecutableDir()
{
#ifdef _WIN32
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length == std::size(buffer))
        return {};
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
#else
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
#endif
}

} // namespace

TSoundLocator::TSoundLocator(std::vector<std::filesystem::path> SearchDirs) : FSearchDirs(std::move(SearchDirs)) {}

std::vector<std::filesystem::path> TSoundLocator::DefaultSearchDirs()
{
    std::vector<std::filesystem::path> dirs;
    const std::filesystem::path exeDir = ExecutableDir();
    if (!exeDir.empty()) {
        dirs.push_back(exeDir);
        dirs.push_back(exeDir.parent_path() / "share" / "cadentix");
    }
#ifdef CADENTIX_DATA_DIR
    dirs.emplace_back(CADENTIX_DATA_DIR);
#endif
    return dirs;
}

std::optional<TSoundFileKey> TSoundLocator::Find(std::string_view Name) const
{
    if (Name.empty())
        return std::nullopt;
    const std::filesystem::path name(Name);
    if (name.is_absolute())
        return Examine(name);
    if (auto key = Examine(name))
        return key;
    for (const auto& dir : FSearchDirs) {
        if (auto key = Examine(dir / name))
            return key;
    }
    return std::nullopt;
}
