#pragma once
// A prepared SQLite statement that is always finalised. Values go in through bound
// parameters only.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

class TSqliteStatement {
public:
    TSqliteStatement(sqlite3* Db, const char* Sql);
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    TSqliteStatement& Bind(int Index, std::int64_t Value);
    TSqliteStatement& Bind(int Index, const std::string& Text);
    TSqliteStatement& Bind(int Index, const std::vector<std::uint8_t>& Blob);

    // SQLITE_ROW, SQLITE_DONE or the error, a failed prepare included.
    int Step();

    std::int64_t ColumnInt(int Column) const;
    std::string ColumnText(int Column) const;
    std::vector<std::uint8_t> ColumnBlob(int Column) const;

private:
    sqlite3_stmt* FStmt = nullptr;
    int FPrepareResult = SQLITE_OK;
};
