#pragma once
// A control's creation parameters: its own description of the native style it is built
// with. Qt widgets have no style bits, so the control reads them back when it draws or
// handles keys.

#include <cstdint>

// Button style bits, with the values the native button control gives them.
constexpr std::uint32_t BS_TOP = 0x0400;
constexpr std::uint32_t BS_BOTTOM = 0x0800;
constexpr std::uint32_t BS_VCENTER = 0x0C00;
constexpr std::uint32_t BS_MULTILINE = 0x2000;

struct TCreateParams {
    std::uint32_t Style = 0;
};

// The edit style bit that lets an edit take Enter and Esc and narrow its text rectangle.
constexpr std::uint32_t ES_MULTILINE = 0x0004;
