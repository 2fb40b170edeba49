#pragma once
// Runs an operation on the GUI thread for a worker and waits until it has returned: the one
// synchronous crossing between a timer's worker and the GUI thread. One hand-over serves one
// worker; its owner withdraws it on the GUI thread before it lets the worker go.

#include <functional>

class THandOver {
public:
    virtual ~THandOver() = default;

    // Worker side: runs Operation on the GUI thread and returns true once it has returned, or
    // false once the call was withdrawn (or could not be delivered) without running. Called on
    // the GUI thread itself, it runs Operation at once instead of waiting on its own loop.
    // An exception that escapes Operation goes to the GUI thread's event loop, as from any other
    // handler; the worker is released all the same.
    virtual bool Synchronize(const std::function<void()>& Operation) = 0;

    // GUI thread: a call that has not started is withdrawn and its worker released; every later
    // call is refused. A call already running (Withdraw from inside Operation) runs to its end.
    virtual void Withdraw() = 0;
};
