#pragma once
// A menu item over the description's QAction. Its shortcut is its own: a disabled item
// ignores both a click and its shortcut, and the shortcut's key does nothing else then.

#include "Component.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QString>

class QAction;
class QShortcut;
class QWidget;

class TMenuItem : public TComponent {
public:
    // Window: where the shortcut works (the form that shows the menu).
    TMenuItem(TComponent* AOwner, QAction& Action, QWidget& Window);
    ~TMenuItem() override;

    QString Caption() const;
    QKeySequence ShortCut() const { return FShortCut; }

    bool Enabled() const;
    void SetEnabled(bool Value);

    QAction& Action() const { return FAction; }

    TNotifyEvent OnClick;

protected:
    virtual void Click();

private:
    void ShortCutPressed();
    void RegisterAccessible();

    QAction& FAction;
    QKeySequence FShortCut;
    QShortcut* FShortCutKey = nullptr;
    QMetaObject::Connection FTriggered;
};
