#pragma once
// The box itself, one implementation per system (WinMessageBox.cpp, QtMessageBox.cpp).

#include <string>

void ShowSystemMessageBox(const std::string& Text, const std::string& Caption, unsigned Type);
