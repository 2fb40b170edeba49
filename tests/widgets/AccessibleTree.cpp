/*
 * Walks a window's accessibility tree depth first, the window itself included, and collects a name
 * for each node that counts as a control. A separate check then tells what is wrong with such a
 * name.
 */
#include "AccessibleTree.h"

#include "Control.h"

#include <QAccessible>
#include <QAction>
#include <QMenuBar>
#include <QWidget>

#include <functional>

std::vector<TAccessibleControl> AccessibleControls(QWidget& Window)
{
    std::vector<TAccessibleControl> found;
    const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* Node) {
        QObject* object = Node->object();
        auto* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
        // A node may have no QObject. The casts pass null through, so such a node counts only by
        // its radio button role and is listed with an empty object name.
        const bool isControl = qobject_cast<QAction*>(object) || (widget && ControlOf(widget))
            || Node->role() == QAccessible::RadioButton;
        // The menu bar only holds its items, which are named each; a separator is passed over.
        if (isControl && !qobject_cast<QMenuBar*>(object) && Node->role() != QAccessible::Separator)
            found.push_back({object ? object->objectName() : QString(), Node->text(QAccessible::Name)});
        for (int i = 0; i < Node->childCount(); ++i)
            visit(Node->child(i));
    };
    visit(QAccessible::queryAccessibleInterface(&Window));
    return found;
}

QString AccessibleNameProblem(const QString& Name)
{
    // The first problem found is the one reported, so a name of blanks is "no name".
    if (Name.trimmed().isEmpty())
        return QStringLiteral("no name");
    if (Name.contains(QLatin1Char('&')))
        return QStringLiteral("an accelerator mark");
    if (Name.contains(QLatin1Char('\r')) || Name.contains(QLatin1Char('\n')))
        return QStringLiteral("a raw line break");
    if (Name.contains(QLatin1Char('<')))
        return QStringLiteral("a shortcut spelled out");
    return {};
}
