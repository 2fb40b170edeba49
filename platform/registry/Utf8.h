#pragma once
// Reading UTF-8, as names and texts of the hive hold it.

#include <cstddef>
#include <string_view>

class TUtf8 {
public:
    // The character whose sequence starts at At, and At past it. A byte that starts no
    // well-formed sequence gives false, with Code the byte itself and At one past it. The
    // sequence's form alone is checked: overlong forms and surrogates read as their codes.
    static bool Next(std::string_view Text, std::size_t& At, char32_t& Code);
};
