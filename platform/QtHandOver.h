#pragma once
// The hand-over over Qt's event loop (QtCore only). Each call is a posted event whose state the
// worker waits on; it is never a blocking queued call, whose failures this design avoids:
//  - a call whose target is deleted, or whose event is dropped unrun (the receiver or the
//    application goes away), is reported as withdrawn (false), never as run;
//  - nothing here joins the worker, so a GUI thread never waits on a worker that waits on it;
//  - a call made on the GUI thread itself runs at once instead of waiting on its own loop.

#include "HandOver.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>

class QThread;

class TQtHandOver final : public THandOver {
public:
    // Create on the GUI thread: the calls run in the event loop of the thread that creates it.
    TQtHandOver();
    ~TQtHandOver() override;
    TQtHandOver(const TQtHandOver&) = delete;
    TQtHandOver& operator=(const TQtHandOver&) = delete;

    bool Synchronize(const std::function<void()>& Operation) override;
    void Withdraw() override;

    struct TCall;

private:
    QThread* FGuiThread;
    // Guards the fields below (the worker posts while holding it, so a receiver is never freed
    // under a post).
    std::mutex FLock;
    QPointer<QObject> FReceiver; // cleared by Qt should the application free it first
    bool FClosed = false;
    std::shared_ptr<TCall> FPending;
};
