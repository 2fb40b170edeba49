/*
 * Decodes UTF-8 one character per call, moving on by at least one byte each time, so a loop over
 * malformed text still ends.
 */
#include "Utf8.h"

bool TUtf8::Next(std::string_view Text, std::size_t& At, char32_t& Code)
{
    // At must lie inside Text; callers test that first.
    const auto Lead = static_cast<unsigned char>(Text[At]);
    const std::size_t Length = Lead < 0x80 ? 1 : (Lead >> 5) == 6 ? 2 : (Lead >> 4) == 14 ? 3 : (Lead >> 3) == 30 ? 4 : 0;
    Code = Length == 1 ? Lead : Length == 2 ? (Lead & 0x1f) : Length == 3 ? (Lead & 0x0f) : (Lead & 0x07);
    bool Valid = Length > 0 && At + Length <= Text.size();
    for (std::size_t Next = 1; Valid && Next < Length; ++Next) {
        const auto Byte = static_cast<unsigned char>(Text[At + Next]);
        Valid = (Byte >> 6) == 2;
        // For C3 A4 the lead leaves 3, and 3 * 64 + 0x24 gives 0xE4.
        Code = (Code << 6) | (Byte & 0x3f);
    }
    if (!Valid) {
        Code = Lead;
        ++At;
        return false;
    }
    At += Length;
    return true;
}
