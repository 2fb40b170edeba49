/*
 * Answers a screen reader's queries about one menu bar item from the live action and bar. Both are
 * held through QPointer, which turns null when its object is destroyed, so an interface that
 * outlives them can report itself invalid. A press goes through the action's trigger and so
 * reaches the same handler as a click.
 */
#include "MenuItemAccessible.h"

#include "AccessibleCaption.h"

#include <QAction>
#include <QMenuBar>
#include <QWidget>

// TMenuItem clears the action's own shortcut before it creates this object, so the key has to be
// handed in.
TMenuItemAccessible::TMenuItemAccessible(QAction& Action, QMenuBar& Bar, QKeySequence ShortCut)
    : FAction(&Action), FBar(&Bar), FShortCut(std::move(ShortCut))
{
}

QString TMenuItemAccessible::NameOf(const QString& Caption, const QKeySequence& ShortCut)
{
    QString shown = Caption.trimmed();
    const qsizetype open = shown.lastIndexOf(QLatin1Char('<'));
    // "Next <ctrl+n>" with a shortcut has open at 5 and is cut to "Next"; a caption that starts
    // with its only "<" stays whole, as the cut would leave no name.
    if (!ShortCut.isEmpty() && open > 0 && shown.endsWith(QLatin1Char('>')))
        shown = shown.left(open).trimmed();
    return AccessibleCaption(shown);
}

bool TMenuItemAccessible::isValid() const
{
    return FAction && FBar;
}

QObject* TMenuItemAccessible::object() const
{
    return FAction;
}

QWindow* TMenuItemAccessible::window() const
{
    return FBar ? FBar->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TMenuItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(FBar);
}

// Falls back to the caption's mnemonic when there is no shortcut. FAction must not be null here;
// both callers test it first.
QKeySequence TMenuItemAccessible::KeyBinding() const
{
    return FShortCut.isEmpty() ? QKeySequence::mnemonic(FAction->text()) : FShortCut;
}

QString TMenuItemAccessible::text(QAccessible::Text Kind) const
{
    if (!FAction)
        return {};
    switch (Kind) {
    case QAccessible::Name:
        return NameOf(FAction->text(), FShortCut);
    case QAccessible::Accelerator:
        return KeyBinding().toString(QKeySequence::NativeText);
    default:
        break;
    }
    return {};
}

QRect TMenuItemAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect inBar = FBar->actionGeometry(FAction);
    return QRect(FBar->mapToGlobal(inBar.topLeft()), inBar.size());
}

QAccessible::State TMenuItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    state.disabled = !FAction->isEnabled();
    state.focusable = FAction->isEnabled();
    state.invisible = !FAction->isVisible() || !FBar->isVisible();
    state.focused = FBar->activeAction() == FAction;
    return state;
}

void* TMenuItemAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    // The cast to the second base class must come before the conversion to void*, since that
    // base's address differs from this.
    if (Type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList TMenuItemAccessible::actionNames() const
{
    return {pressAction()};
}

void TMenuItemAccessible::doAction(const QString& ActionName)
{
    // A disabled item ignores a press as it ignores a click.
    if (ActionName == pressAction() && FAction && FAction->isEnabled())
        FAction->trigger();
}

QStringList TMenuItemAccessible::keyBindingsForAction(const QString& ActionName) const
{
    if (ActionName != pressAction() || !FAction)
        return {};
    return {KeyBinding().toString(QKeySequence::NativeText)};
}
