#pragma once
// The order of key and value names in the store file: without regard to case, as the
// registry compares them, beyond ASCII too ("Ä" and "ä" are one name). It takes the place
// of SQLite's own NOCASE, which folds ASCII letters only, on every connection of ours.

#include <string_view>

struct sqlite3;

class TSqliteNameCollation {
public:
    // Below, equal to or above zero as A sorts before, with or after B.
    static int Compare(std::string_view A, std::string_view B);
    // Registers the order as NOCASE on Db; false when SQLite refuses it.
    static bool Install(sqlite3* Db);
    // Whether Name has a letter beyond ASCII, where this order and SQLite's differ.
    static bool BeyondAscii(std::string_view Name);
};
