/*
 * Wraps one SQLite statement from prepare to finalize. The constructor only records a failed
 * prepare, and Step reports it, so a caller has one result to check. Bind calls can be chained and
 * come before the first Step; the Column readers then apply to the row that Step last reached.
 */
#include "SqliteStatement.h"

TSqliteStatement::TSqliteStatement(sqlite3* Db, const char* Sql)
{
    FPrepareResult = sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr);
}

TSqliteStatement::~TSqliteStatement()
{
    sqlite3_finalize(FStmt);
}

TSqliteStatement& TSqliteStatement::Bind(int Index, std::int64_t Value)
{
    sqlite3_bind_int64(FStmt, Index, Value);
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int Index, const std::string& Text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so Text may be a temporary
    // that is gone before Step.
    sqlite3_bind_text(FStmt, Index, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int Index, const std::vector<std::uint8_t>& Blob)
{
    // A null pointer would bind SQL NULL; an empty value is an empty blob.
    static const std::uint8_t Empty = 0;
    const void* Bytes = Blob.empty() ? &Empty : Blob.data();
    sqlite3_bind_blob(FStmt, Index, Bytes, static_cast<int>(Blob.size()), SQLITE_TRANSIENT);
    return *this;
}

int TSqliteStatement::Step()
{
    // After a failed prepare there is no statement to run, so its error code is handed out on
    // every Step.
    if (FPrepareResult != SQLITE_OK)
        return FPrepareResult;
    return sqlite3_step(FStmt);
}

std::int64_t TSqliteStatement::ColumnInt(int Column) const
{
    return sqlite3_column_int64(FStmt, Column);
}

std::string TSqliteStatement::ColumnText(int Column) const
{
    const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Column));
    if (!Text)
        return {};
    // The size is asked for after the text, so it counts the UTF-8 bytes, and text with NULs
    // inside comes back whole.
    return std::string(Text, static_cast<std::size_t>(sqlite3_column_bytes(FStmt, Column)));
}

std::vector<std::uint8_t> TSqliteStatement::ColumnBlob(int Column) const
{
    const auto* Bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStmt, Column));
    const auto Size = static_cast<std::size_t>(sqlite3_column_bytes(FStmt, Column));
    if (!Bytes)
        return {};
    return std::vector<std::uint8_t>(Bytes, Bytes + Size);
}
