/*
 * Resolves a sound name to a key of absolute path, size and modification time. Find hands
 * candidate paths to Examine and stops at the first that yields a key, so folder order decides
 * between files of the same name. The folders are fixed at construction, but the disk is read
 * again at each search.
 */
#include "SoundLocator.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

namespace {

std::optional<TSoundFileKey> Examine(const std::filesystem::path& Candidate)
{
    std::error_code error;
    // A missing file or a folder gives false, and the error argument keeps it from throwing, so
    // Find can try the next candidate.
    if (!std::filesystem::is_regular_file(Candidate, error))
        return std::nullopt;
    TSoundFileKey key;
    // Made absolute so that the key still names this file after the current directory changes.
    key.Path = std::filesystem::absolute(Candidate, error);
    key.Size = std::filesystem::file_size(Candidate, error);
    key.Modified = std::filesystem::last_write_time(Candidate, error);
    if (error)
        return std::nullopt;
    return key;
}

} // namespace

std::filesystem::path ToPath(const QString& Path)
{
#ifdef _WIN32
    return std::filesystem::path(Path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
#endif
}

TSoundLocator::TSoundLocator(std::vector<std::filesystem::path> SearchDirs) : FSearchDirs(std::move(SearchDirs)) {}

std::vector<std::filesystem::path> TSoundLocator::DefaultSearchDirs()
{
    std::vector<std::filesystem::path> dirs;
    // Qt knows the executable's folder once the application object exists.
    if (QCoreApplication::instance()) {
        const std::filesystem::path exeDir = ToPath(QCoreApplication::applicationDirPath());
        dirs.push_back(exeDir);
        dirs.push_back((exeDir / CADENTIX_DATA_FROM_BIN).lexically_normal());
    }
    // cadentix/ in $XDG_DATA_HOME and each of $XDG_DATA_DIRS.
    const QStringList dataDirs = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("cadentix"), QStandardPaths::LocateDirectory);
    for (const QString& dir : dataDirs)
        dirs.push_back(ToPath(dir));
    dirs.emplace_back(CADENTIX_DATA_DIR);
    return dirs;
}

std::optional<TSoundFileKey> TSoundLocator::Find(std::string_view Name) const
{
    if (Name.empty())
        return std::nullopt;
    const std::filesystem::path name(Name);
    // Final even when nothing is found: a folder joined with an absolute name gives that name
    // again.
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
