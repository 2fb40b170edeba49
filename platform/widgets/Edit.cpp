#include "Edit.h"

#include "EventGuard.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// Deactivating the window, or a menu popping up, moves no focus between controls.
bool MovesBetweenControls(const QFocusEvent& Event)
{
    return Event.reason() != Qt::ActiveWindowFocusReason && Event.reason() != Qt::PopupFocusReason;
}

} // namespace

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent), TControl(*this, Parent) {}

void TEdit::DoEnter()
{
    FireEvent(OnEnter, this);
}

void TEdit::DoExit()
{
    FireEvent(OnExit, this);
}

void TEdit::KeyDown(int& Key, TShiftState Shift)
{
    if (OnKeyDown)
        RunGuarded([&] { OnKeyDown(this, Key, Shift); });
}

void TEdit::KeyPress(QChar& Key)
{
    if (OnKeyPress)
        RunGuarded([&] { OnKeyPress(this, Key); });
}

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

void TEdit::keyPressEvent(QKeyEvent* Event)
{
    int key = Event->key();
    KeyDown(key, Event->modifiers());
    const QString typed = Event->text();
    QChar character = typed.size() == 1 ? typed.front() : QChar();
    if (!character.isNull())
        KeyPress(character);
    if ((key == 0 && Event->key() != 0) || (typed.size() == 1 && character.isNull())) {
        Event->accept();
        return;
    }
    if (typed.size() != 1 || character == typed.front()) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    QKeyEvent changed(Event->type(), Event->key(), Event->modifiers(), QString(character),
                      Event->isAutoRepeat(), static_cast<quint16>(Event->count()));
    QLineEdit::keyPressEvent(&changed);
    Event->setAccepted(changed.isAccepted());
}

void TEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    if (FFocused)
        return;
    FFocused = true;
    DoEnter();
}

void TEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    if (!MovesBetweenControls(*Event))
        return;
    FFocused = false;
    DoExit();
}
