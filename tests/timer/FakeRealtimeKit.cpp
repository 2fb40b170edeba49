// A stand-in for rtkit on a private bus: fake_rtkit ADDRESS. It serves
// org.freedesktop.RealtimeKit1 as rtkit does (its properties at rtkit's defaults; real time only
// for a process whose RLIMIT_RTTIME is within RTTimeUSecMax; SCHED_RR with SCHED_RESET_ON_FORK,
// or a nice value), prints "ready" once it owns its name, and then one line per request on
// standard output: "realtime TID PRIORITY granted|refused" or "nice TID NICE granted|refused".
// It grants what its own rights let it set on the caller's thread (as root: everything asked
// within the bounds), and refuses with AccessDenied otherwise.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>

#include <cstdio>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>

namespace {

constexpr qlonglong RtTimeUsMax = 200'000;

// Whether the process's hard limit on real-time CPU time without a blocking call is within bound,
// read from /proc as rtkit reads it.
bool RealTimeBounded(uint Pid)
{
    std::ifstream limits("/proc/" + std::to_string(Pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max realtime timeout", 0) != 0)
            continue;
        char soft[32] = {}, hard[32] = {};
        if (std::sscanf(line.c_str() + 20, "%31s %31s", soft, hard) != 2 || std::string(hard) == "unlimited")
            return false;
        return std::stoll(hard) <= RtTimeUsMax;
    }
    return false;
}

} // namespace

class TFakeRealtimeKit final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(qlonglong RTTimeUSecMax READ RTTimeUSecMax)
    Q_PROPERTY(int MaxRealtimePriority READ MaxRealtimePriority)
    Q_PROPERTY(int MinNiceLevel READ MinNiceLevel)

public:
    qlonglong RTTimeUSecMax() const { return RtTimeUsMax; }
    int MaxRealtimePriority() const { return 20; }
    int MinNiceLevel() const { return -15; }

public slots:
    void MakeThreadRealtime(qulonglong Thread, uint Priority)
    {
        const uint pid = connection().interface()->servicePid(message().service()).value();
        sched_param param{};
        param.sched_priority = static_cast<int>(Priority);
        const bool granted = Priority <= 20 && RealTimeBounded(pid)
            && sched_setscheduler(static_cast<pid_t>(Thread), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
        Answer("realtime", Thread, static_cast<int>(Priority), granted);
    }

    void MakeThreadHighPriority(qulonglong Thread, int Nice)
    {
        const bool granted = Nice >= -15 && setpriority(PRIO_PROCESS, static_cast<id_t>(Thread), Nice) == 0;
        Answer("nice", Thread, Nice, granted);
    }

private:
    void Answer(const char* What, qulonglong Thread, int Value, bool Granted)
    {
        std::printf("%s %llu %d %s\n", What, Thread, Value, Granted ? "granted" : "refused");
        std::fflush(stdout);
        if (!Granted)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not permitted"));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
    TFakeRealtimeKit kit;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &kit,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.freedesktop.RealtimeKit1"))) {
        std::fprintf(stderr, "fake_rtkit: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeRealtimeKit.moc"
