#pragma once
// A worker thread that is created parked and is parked and resumed by the thread that owns it.
// Parking is cooperative: the body rests in the clock's waits (its sleeps, Relax, the park itself)
// and checks Interrupted() between them, so that parking or ending it never waits on the worker.
//
// Lifetime: a TThread is always owned through a std::shared_ptr. Once its body has started, its
// system threads hold a reference of their own until the body has ended on the last of them, so
// the owner may let go at any time without waiting; the object is then freed by whichever side
// lets go last.

#include "MsClock.h"
#include "ThreadPriority.h"

#include <atomic>
#include <memory>

class TThread : public std::enable_shared_from_this<TThread> {
public:
    explicit TThread(std::shared_ptr<TMsClock> Clock);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Owner's side; none of them waits on the worker.
    // Starts the body the first time; later lets a parked body go on.
    void Resume();
    // Asks the body to park at its next rest.
    void Suspend();
    // Asks the body to end; wakes it wherever it rests. The body is never forced to stop.
    void Terminate();
    bool Suspended() const;
    bool Terminated() const;
    // Sets the system thread's scheduling at once, also while it is parked (see Thread.cpp for
    // what each step becomes). Any thread. Where the system will not give a step back to a thread
    // that was lowered before, the body moves to a fresh system thread made by the calling thread
    // at its next rest, carrying on where it was; a step no fresh thread can have either is
    // reported once per run on standard error, once the body has started (so a step replaced
    // before the first start is never reported).
    void SetPriority(TThreadPriority Value);

protected:
    virtual void Execute() = 0;

    // Body's side.
    TMsClock& Clock();
    // True when the body should stop what it is doing: it has been parked, asked to end, or is to
    // move to another system thread.
    bool Interrupted() const;
    // Rests while parked; false when the body should end on this system thread (it was asked to
    // end, or carries on on another). Execute returns then; on a move it is run again on the new
    // thread, so it must carry its state in the object, not on its stack.
    bool Park();
    // One step of a spin; returns early when interrupted.
    void Relax();

private:
    struct TControl;
    class TNewThread;
    static TNewThread StartSystemThread(const std::shared_ptr<TControl>& Control);
    static void Run(std::shared_ptr<TControl> Control, unsigned Number);

    std::shared_ptr<TControl> FControl;
    TWakeTest FWakeOnInterrupt;
    TWakeTest FWakeOnResume;
};
