#pragma once
// A worker thread that is created parked and is parked and resumed by the thread that owns it.
// Parking is cooperative: the body rests in the clock's waits (its sleeps, Relax, the park itself)
// and checks Interrupted() between them, so that parking or ending it never waits on the worker.
//
// Lifetime: a TThread is always owned through a std::shared_ptr. Once its body has started, the
// system thread holds a reference of its own until the body returns, so the owner may let go at
// any time without waiting; the object is then freed by whichever side lets go last.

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
    // what each step becomes). Any thread.
    void SetPriority(TThreadPriority Value);

protected:
    virtual void Execute() = 0;

    // Body's side.
    TMsClock& Clock();
    // True when the body should stop what it is doing: it has been parked or asked to end.
    bool Interrupted() const;
    // Rests while parked; false when the body should end.
    bool Park();
    // One step of a spin; returns early when interrupted.
    void Relax();

private:
    struct TControl;
    static void Run(std::shared_ptr<TControl> Control);

    std::shared_ptr<TControl> FControl;
    TWakeTest FWakeOnInterrupt;
    TWakeTest FWakeOnResume;
};
