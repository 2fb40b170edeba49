#include "QtHandOver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>

// Qt queues a posted event and delivers it under its own lock, which ThreadSanitizer cannot
// see in a Qt built without it (the distributions' Qt): it would take everything a call
// carries from the worker to the GUI thread for a race. The hand-over tells it instead that
// posting an event comes before its delivery; nothing else is hidden from it.
#if defined(__SANITIZE_THREAD__)
#define CADENTIX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CADENTIX_TSAN 1
#endif
#endif

#ifdef CADENTIX_TSAN
extern "C" void __tsan_acquire(void* Address);
extern "C" void __tsan_release(void* Address);
#endif

namespace {

#ifdef CADENTIX_TSAN
// Stands for Qt's lock on its event queues.
char PostedEvents;
#endif

void PostingBeforeDelivery()
{
#ifdef CADENTIX_TSAN
    __tsan_release(&PostedEvents);
#endif
}

void DeliveryAfterPosting()
{
#ifdef CADENTIX_TSAN
    __tsan_acquire(&PostedEvents);
#endif
}

} // namespace

// One call: posted by the worker, run or withdrawn on the GUI thread, awaited by the worker.
struct TQtHandOver::TCall {
    enum class TState { Posted, Running, Ran, Withdrawn };

    explicit TCall(const std::function<void()>& AOperation) : Operation(AOperation) {}

    // GUI thread. The operation lives in the waiting worker's frame, so it is touched only while
    // the worker still waits for it.
    void Run()
    {
        {
            std::lock_guard lock(Lock);
            if (State != TState::Posted)
                return;
            State = TState::Running;
        }
        try {
            Operation();
        } catch (...) {
            Finish(TState::Ran);
            throw;
        }
        Finish(TState::Ran);
    }

    // Any thread: a call that has not started is given up.
    void Withdraw()
    {
        std::lock_guard lock(Lock);
        if (State != TState::Posted)
            return;
        State = TState::Withdrawn;
        Done.notify_all();
    }

    // Worker: true when the operation ran.
    bool Await()
    {
        std::unique_lock lock(Lock);
        Done.wait(lock, [this] { return State == TState::Ran || State == TState::Withdrawn; });
        return State == TState::Ran;
    }

    void Finish(TState Final)
    {
        std::lock_guard lock(Lock);
        State = Final;
        Done.notify_all();
    }

    const std::function<void()>& Operation;
    std::mutex Lock;
    std::condition_variable Done;
    TState State = TState::Posted;
};

namespace {

const QEvent::Type CallEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries a call to the receiver. Qt deletes an event it drops unrun (its receiver or the
// application is destroyed first); the call is then withdrawn, so its worker never waits for ever.
class TCallEvent final : public QEvent {
public:
    explicit TCallEvent(std::shared_ptr<TQtHandOver::TCall> ACall) : QEvent(CallEventType), Call(std::move(ACall)) {}
    ~TCallEvent() override
    {
        // Qt deletes it after delivery, or unrun wherever it drops it.
        DeliveryAfterPosting();
        Call->Withdraw();
    }

    std::shared_ptr<TQtHandOver::TCall> Call;
};

class TCallReceiver final : public QObject {
public:
    using QObject::QObject;

    bool event(QEvent* Event) override
    {
        DeliveryAfterPosting();
        if (Event->type() != CallEventType)
            return QObject::event(Event);
        static_cast<TCallEvent*>(Event)->Call->Run();
        return true;
    }
};

QObject* NewReceiver()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With the application as parent, a receiver still there at the end goes with it, and its
    // undelivered calls are withdrawn then.
    if (app && app->thread() == QThread::currentThread())
        return new TCallReceiver(app);
    return new TCallReceiver;
}

} // namespace

TQtHandOver::TQtHandOver() : FGuiThread(QThread::currentThread()), FReceiver(NewReceiver()) {}

TQtHandOver::~TQtHandOver()
{
    Withdraw();
}

bool TQtHandOver::Synchronize(const std::function<void()>& Operation)
{
    if (QThread::currentThread() == FGuiThread) {
        Operation();
        return true;
    }
    auto call = std::make_shared<TCall>(Operation);
    {
        std::lock_guard lock(FLock);
        if (FClosed || !FReceiver)
            return false;
        FPending = call;
        auto* event = new TCallEvent(call);
        PostingBeforeDelivery();
        QCoreApplication::postEvent(FReceiver, event);
    }
    const bool ran = call->Await();
    std::lock_guard lock(FLock);
    if (FPending == call)
        FPending.reset();
    return ran;
}

void TQtHandOver::Withdraw()
{
    std::shared_ptr<TCall> pending;
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(FLock);
        FClosed = true;
        pending = std::move(FPending);
        receiver = FReceiver;
        FReceiver = nullptr;
    }
    if (pending)
        pending->Withdraw();
    // Later, not now: Withdraw may run inside the receiver's own event.
    if (receiver)
        receiver->deleteLater();
}
