// The system's box, given UTF-16: the ANSI call would read UTF-8 text in the system's code page.

#include "SystemMessageBox.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::wstring Widen(const std::string& Text)
{
    const int Size = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Wide.data(), Length);
    return Wide;
}

} // namespace

void ShowSystemMessageBox(const std::string& Text, const std::string& Caption, unsigned Type)
{
    MessageBoxW(nullptr, Widen(Text).c_str(), Widen(Caption).c_str(), Type);
}
