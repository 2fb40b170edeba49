#pragma once
// The command line: --help, --help-all (with Qt's own options) and --version answer on
// standard output and end the program; every other argument is left for Qt (-platform,
// -display) or ignored.

#include <QString>

// The FileVersion of the running program's version resource, or an empty text without one.
QString ProgramVersion();

// Answers --help, --help-all or --version and exits with status 0; returns when neither was asked for.
// Runs before the application object exists, so that it needs no display.
void AnswerCommandLine(int argc, char** argv);
