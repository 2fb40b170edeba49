#include "RealtimeKit.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString Path = QStringLiteral("/org/freedesktop/RealtimeKit1");
constexpr int AnswerTimeoutMs = 1000;
// rtkit's own defaults, used where its properties cannot be read.
constexpr long long DefaultRtTimeUsMax = 200'000;
constexpr int DefaultMinNice = -15;
constexpr int DefaultMaxRealTime = 20;

std::atomic<bool> Unreachable{false};
// What rtkit refused once it refuses again (its rules are the same for every thread of a process,
// and it limits how often a process may ask).
std::atomic<bool> RealTimeRefused{false};
std::atomic<bool> NiceRefused{false};

QDBusConnection Bus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("cadentix-rtkit"));
}

// An error that says rtkit is not there at all, rather than that it refused.
bool MeansUnreachable(QDBusError::ErrorType Type)
{
    switch (Type) {
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::ServiceUnknown:
        return true;
    default:
        return false;
    }
}

// The answer, or an invalid message once rtkit has been found unreachable.
QDBusMessage Call(const QString& Interface, const QString& Method, const QList<QVariant>& Arguments)
{
    if (Unreachable)
        return {};
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) {
        Unreachable = true;
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    call.setArguments(Arguments);
    const QDBusMessage answer = bus.call(call, QDBus::Block, AnswerTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage && MeansUnreachable(QDBusError(answer).type()))
        Unreachable = true;
    return answer;
}

bool Granted(const QString& Method, const QList<QVariant>& Arguments, std::atomic<bool>& Refused)
{
    const QDBusMessage answer = Call(Service, Method, Arguments);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    if (answer.type() == QDBusMessage::ErrorMessage && !Unreachable)
        Refused = true;
    return false;
}

long long Property(const char* Name, long long Default)
{
    const QDBusMessage answer
        = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {Service, QString::fromLatin1(Name)});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return Default;
    bool ok = false;
    const long long value = answer.arguments().first().value<QDBusVariant>().variant().toLongLong(&ok);
    return ok ? value : Default;
}

// rtkit grants real time only to a process whose real-time threads cannot run away with a
// processor: RLIMIT_RTTIME (CPU time without a blocking call) must be within its bound. A timer's
// worker blocks at every tick, so the bound never bites it.
bool BoundRealTime()
{
    const long long most = Property("RTTimeUSecMax", DefaultRtTimeUsMax);
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    if (limit.rlim_max != RLIM_INFINITY && static_cast<long long>(limit.rlim_max) <= most)
        return true;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(most);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

} // namespace

bool AskRealtimeKitForRealTime(pid_t Tid, int Priority)
{
    if (Unreachable || RealTimeRefused || !BoundRealTime())
        return false;
    const int priority = std::min<int>(Priority, static_cast<int>(Property("MaxRealtimePriority", DefaultMaxRealTime)));
    return Granted(QStringLiteral("MakeThreadRealtime"), {QVariant::fromValue<qulonglong>(static_cast<qulonglong>(Tid)),
                                                           QVariant::fromValue<uint>(static_cast<uint>(priority))},
        RealTimeRefused);
}

bool AskRealtimeKitForNice(pid_t Tid, int Nice)
{
    if (Unreachable || NiceRefused)
        return false;
    const int nice = std::max<int>(Nice, static_cast<int>(Property("MinNiceLevel", DefaultMinNice)));
    return Granted(QStringLiteral("MakeThreadHighPriority"),
        {QVariant::fromValue<qulonglong>(static_cast<qulonglong>(Tid)), QVariant::fromValue<int>(nice)}, NiceRefused);
}
