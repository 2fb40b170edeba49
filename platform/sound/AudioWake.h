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
    // Readable once raised; the loop reads it (8 bytes) to take every raise so far.
    int Handle() const noexcept { return FHandle; }

private:
    int FHandle = -1;
};
