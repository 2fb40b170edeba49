#pragma once
// What a screen reader finds in a window, walked through Qt's accessibility interfaces: the
// controls (and their radio items and menu items) and the names they are given.

#include <QString>

#include <vector>

class QWidget;

struct TAccessibleControl {
    QString Object; // the object's name, for messages
    QString Name;
};

// Every control, radio item and menu item below Window (not the menu bar, not a separator), in
// the order a screen reader meets them.
std::vector<TAccessibleControl> AccessibleControls(QWidget& Window);

// Why Name is no good for a screen reader (empty, an accelerator mark, a raw line break, a
// shortcut spelled out), or an empty text when it is.
QString AccessibleNameProblem(const QString& Name);
