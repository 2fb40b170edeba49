#pragma once
// Tells an output's event loop, from any thread and without waiting, that a sound was
// asked for: an eventfd the loop watches (on systems without one, nothing).

class TAudioWake {
public:
    TAudioWake();
    ~TAudioWake();
    TAudioWake(const TAudioWake&) = delete;
    TAudioWake& operator=(const TAudioWake&) = delete;

    // Any thread; never waits.
    void Raise() noexcept;
    // The loop's thread: takes every raise so far; true when there was one.
    bool Take() noexcept;
    int Handle() const noexcept { return FHandle; }

private:
    int FHandle = -1;
};
