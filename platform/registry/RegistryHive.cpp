/*
 * Chooses the back end for the system, normalizes key paths, and passes notices to one handler.
 * Notices that find no handler wait in a list until one is set. The lock covers both handler and
 * list, but is released before a handler runs.
 */
#include "RegistryHive.h"

#include <mutex>

#ifdef _WIN32
#include "WinRegistryHive.h"
#else
#include "SqliteHive.h"
#endif

namespace {

// Notices come from whichever thread opened a hive; the handler is the GUI's.
std::mutex NoticeLock;
TRegistryHive::TNoticeEvent NoticeHandler;
std::vector<std::string> PendingNotices;

} // namespace

std::unique_ptr<TRegistryHive> TRegistryHive::CurrentUser([[maybe_unused]] TRegAccess Access)
{
#ifdef _WIN32
    return std::make_unique<TWinRegistryHive>();
#else
    return std::make_unique<TSqliteHive>(TSqliteHive::CurrentUserPath(),
        Access == TRegAccess::raRead ? TSqliteHive::TOpenMode::omReadOnly : TSqliteHive::TOpenMode::omNormal);
#endif
}

std::vector<std::string> TRegistryHive::SplitPath(const std::string& Key)
{
    std::vector<std::string> Names;
    std::string::size_type Start = 0;
    while (Start <= Key.size()) {
        auto End = Key.find('\\', Start);
        if (End == std::string::npos)
            End = Key.size();
        // Skips empty names: "\A\\B" gives A and B.
        if (End > Start)
            Names.push_back(Key.substr(Start, End - Start));
        Start = End + 1;
    }
    return Names;
}

std::string TRegistryHive::JoinPath(const std::string& Parent, const std::string& Child)
{
    std::string Path;
    // The added '\' may lead or double another; splitting again drops the empty names that makes.
    for (const auto& Name : SplitPath(Parent + "\\" + Child)) {
        if (!Path.empty())
            Path += '\\';
        Path += Name;
    }
    return Path;
}

void TRegistryHive::SetOnNotice(TNoticeEvent Handler)
{
    std::vector<std::string> Waiting;
    {
        std::lock_guard Guard(NoticeLock);
        NoticeHandler = std::move(Handler);
        // Clearing the handler leaves waiting notices queued for the next one.
        if (NoticeHandler)
            Waiting.swap(PendingNotices);
    }
    // Outside the lock, since Notify takes it again and a std::mutex cannot be locked twice by one
    // thread.
    for (const auto& Message : Waiting)
        Notify(Message);
}

void TRegistryHive::Notify(const std::string& Message)
{
    TNoticeEvent Handler;
    {
        std::lock_guard Guard(NoticeLock);
        if (!NoticeHandler) {
            PendingNotices.push_back(Message);
            return;
        }
        // A copy, so the handler can itself call Notify or SetOnNotice without deadlock.
        Handler = NoticeHandler;
    }
    Handler(Message);
}
