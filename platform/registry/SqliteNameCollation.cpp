#include "SqliteNameCollation.h"

#include "Utf8.h"

#include <sqlite3.h>

#include <locale.h>
#include <wctype.h>

namespace {

// Case is mapped by the C library's Unicode tables, the same whatever the user's locale.
locale_t UnicodeCase()
{
    static const locale_t Locale = [] {
        locale_t Made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return Made ? Made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return Locale;
}

// The next character of Text from At, upper-cased as the registry compares names. A byte
// that starts no valid UTF-8 sequence stands for itself, apart from every character.
char32_t NextFolded(std::string_view Text, std::size_t& At)
{
    char32_t Code = 0;
    if (!TUtf8::Next(Text, At, Code))
        return 0x110000 + Code;
    if (Code < 0x80)
        return Code >= 'a' && Code <= 'z' ? Code - 32 : Code;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(Code), UnicodeCase()));
}

int CompareForSqlite(void*, int LengthA, const void* A, int LengthB, const void* B)
{
    return TSqliteNameCollation::Compare(std::string_view(static_cast<const char*>(A), static_cast<std::size_t>(LengthA)),
        std::string_view(static_cast<const char*>(B), static_cast<std::size_t>(LengthB)));
}

} // namespace

int TSqliteNameCollation::Compare(std::string_view A, std::string_view B)
{
    std::size_t AtA = 0;
    std::size_t AtB = 0;
    while (AtA < A.size() && AtB < B.size()) {
        const char32_t CodeA = NextFolded(A, AtA);
        const char32_t CodeB = NextFolded(B, AtB);
        if (CodeA != CodeB)
            return CodeA < CodeB ? -1 : 1;
    }
    if (AtA < A.size())
        return 1;
    return AtB < B.size() ? -1 : 0;
}

bool TSqliteNameCollation::Install(sqlite3* Db)
{
    return sqlite3_create_collation_v2(Db, "NOCASE", SQLITE_UTF8, nullptr, &CompareForSqlite, nullptr) == SQLITE_OK;
}

bool TSqliteNameCollation::BeyondAscii(std::string_view Name)
{
    for (const char C : Name)
        if (static_cast<unsigned char>(C) >= 0x80)
            return true;
    return false;
}
