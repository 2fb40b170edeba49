#pragma once
// The system's message box: modal, owned by no window, shown until the user closes it.
// Texts are UTF-8. On Windows it is the system's own box, elsewhere a Qt one (which needs
// the application object). Tests put a recorder in its place.

#include <functional>
#include <string>

// The box's buttons and icon, numbered as the system's message box numbers them.
enum TMessageBoxType : unsigned {
    mbOk = 0x00000000,
    mbIconError = 0x00000010,
};

using TMessageBoxHandler = std::function<void(const std::string& Text, const std::string& Caption, unsigned Type)>;

// Shows Text captioned Caption with the buttons and icon of Type (mbOk | mbIconError) and
// returns once the user has closed the box.
void ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Type);

// Puts Handler in the box's place, or the box back when Handler is empty; returns the
// handler it replaces.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler);
