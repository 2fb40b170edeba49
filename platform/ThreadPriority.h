#pragma once

// The seven-step thread priority scale; how each step maps onto the system is up to TThread.
enum TThreadPriority : unsigned char {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical,
};
