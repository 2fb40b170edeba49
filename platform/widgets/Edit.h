#pragma once
// A one-line edit. Like the native edit it leaves key combinations that are a menu
// shortcut of its window to the menu, also while it has the focus.
//
// Keys reach KeyDown first, then their character reaches KeyPress, as the native edit's
// key-down and character messages do. A key that KeyDown sets to 0 does nothing more in
// the edit (its character is still offered to KeyPress); a character that KeyPress sets
// to 0 is not typed, and one it changes is typed as changed. DoEnter and DoExit run when
// the focus comes to the edit and when it moves on to another control; a window that is
// deactivated and activated again (a dialog over it, a menu) keeps its focused control.
// GUI thread only.

#include "Control.h"

#include <QLineEdit>

#include <functional>

// The modifier keys held with a key.
using TShiftState = Qt::KeyboardModifiers;
// Key is a Qt key code; a handler may set it to 0.
using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;
// Key is the typed character; a handler may change it or set it to 0.
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;

class TEdit : public QLineEdit, public TControl {
    Q_OBJECT
public:
    explicit TEdit(QWidget* Parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }

    bool ReadOnly() const { return isReadOnly(); }

    // The edit is its window's focused control, also while the window is inactive.
    bool Focused() const { return FFocused; }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);

    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    bool FFocused = false;
};
