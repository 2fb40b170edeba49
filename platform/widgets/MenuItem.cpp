#include "MenuItem.h"

#include "EventGuard.h"
#include "MenuItemAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

TMenuItem::TMenuItem(TComponent* AOwner, QAction& Action, QWidget& Window)
    : TComponent(AOwner), FAction(Action), FShortCut(Action.shortcut())
{
    // Qt lets the key of a disabled action through to the focused control (a slider
    // would move); a shortcut of our own keeps the key while the item is disabled.
    FAction.setShortcut(QKeySequence());
    FTriggered = QObject::connect(&FAction, &QAction::triggered, &FAction, [this] { Click(); });
    RegisterAccessible();
    if (FShortCut.isEmpty())
        return;
    FShortCutKey = new QShortcut(FShortCut, &Window);
    QObject::connect(FShortCutKey, &QShortcut::activated, FShortCutKey, [this] { ShortCutPressed(); });
}

TMenuItem::~TMenuItem()
{
    // The action and the window outlive the item when the form frees its components.
    QObject::disconnect(FTriggered);
    delete FShortCutKey;
}

QString TMenuItem::Caption() const
{
    return FAction.text();
}

bool TMenuItem::Enabled() const
{
    return FAction.isEnabled();
}

void TMenuItem::SetEnabled(bool Value)
{
    FAction.setEnabled(Value);
}

void TMenuItem::RegisterAccessible()
{
    // Screen readers find a menu bar's items by their actions; Qt then takes this interface.
    for (QObject* user : FAction.associatedObjects()) {
        if (auto* bar = qobject_cast<QMenuBar*>(user)) {
            QAccessible::registerAccessibleInterface(new TMenuItemAccessible(FAction, *bar, FShortCut));
            return;
        }
    }
}

void TMenuItem::Click()
{
    FireEvent(OnClick, this);
}

void TMenuItem::ShortCutPressed()
{
    if (Enabled())
        Click();
}
