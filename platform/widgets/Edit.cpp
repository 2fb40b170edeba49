#include "Edit.h"

#include <QEvent>

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent), TControl(*this, Parent) {}

bool TEdit::event(QEvent* Event)
{
    // QLineEdit claims Ctrl+arrows for word moves before shortcuts are looked at; leaving
    // the override unclaimed lets a shortcut win, and the key still reaches the edit when
    // no shortcut takes it.
    if (Event->type() == QEvent::ShortcutOverride) {
        Event->ignore();
        return true;
    }
    return QLineEdit::event(Event);
}
