#pragma once
// Another program's hold on a store file, for as long as it lives: a reader in the middle of
// its read (BEGIN and a SELECT, which keeps a commit out), a writer in its transaction (BEGIN
// IMMEDIATE) or one committing (BEGIN EXCLUSIVE, which keeps readers out too).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

class TLockHolder {
public:
    TLockHolder(const std::string& Path, const char* Begin)
    {
        sqlite3_open(Path.c_str(), &FDb);
        EXPECT_EQ(sqlite3_exec(FDb, Begin, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(FDb);
    }
    ~TLockHolder()
    {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(FDb);
    }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

private:
    sqlite3* FDb = nullptr;
};
