/*
 * Sends each box to the handler that was set, or to the system's own box while none is.
 */
#include "MessageBox.h"

#include "SystemMessageBox.h"

namespace {

// Main thread only, as every box is.
TMessageBoxHandler Replacement;

} // namespace

void ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Type)
{
    if (Replacement) {
        Replacement(Text, Caption, Type);
        return;
    }
    ShowSystemMessageBox(Text, Caption, Type);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler)
{
    // Moved out first, so the caller gets it back and can set it again later.
    TMessageBoxHandler Previous = std::move(Replacement);
    Replacement = std::move(Handler);
    return Previous;
}
