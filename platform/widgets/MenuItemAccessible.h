#pragma once
// A menu bar item as a screen reader sees it: named by its caption without the accelerator
// mark and without the shortcut its caption spells out ("<ctrl+→>"), which is told as its
// key binding instead; pressing it through the interface clicks it.

#include <QAccessible>
#include <QKeySequence>
#include <QPointer>

class QAction;
class QMenuBar;

class TMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TMenuItemAccessible(QAction& Action, QMenuBar& Bar, QKeySequence ShortCut);

    // The name a caption gives an item with ShortCut.
    static QString NameOf(const QString& Caption, const QKeySequence& ShortCut);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text Kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    QStringList actionNames() const override;
    void doAction(const QString& ActionName) override;
    QStringList keyBindingsForAction(const QString& ActionName) const override;

private:
    QKeySequence KeyBinding() const;

    QPointer<QAction> FAction;
    QPointer<QMenuBar> FBar;
    QKeySequence FShortCut;
};
