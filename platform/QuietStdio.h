#pragma once
// Points the process's standard output and error at the null device while at least one
// TQuietStdio lives. libsndfile and the codecs it carries (ALAC, mpg123) print to both on
// damaged files and offer no switch to stop it, so each call into them is wrapped in one.
//
// Threads: any thread. The descriptors are swapped when the first guard is made and put
// back when the last one ends, under one lock, so overlapping guards on several threads
// never leave the terminal pointed at the null device. The program's own lines go through
// SayOnStandardError, which writes to the real standard error under the same lock, so a
// decode on the loader thread never swallows what the user must read; anything else
// written to either stream while a guard lives is lost: keep each guard to one library call.

#include <string>

class TQuietStdio {
public:
    TQuietStdio();
    ~TQuietStdio();
    TQuietStdio(const TQuietStdio&) = delete;
    TQuietStdio& operator=(const TQuietStdio&) = delete;
};

// Writes Line and a line break to the process's standard error, also while a TQuietStdio
// has it pointed elsewhere.
void SayOnStandardError(const std::string& Line);
