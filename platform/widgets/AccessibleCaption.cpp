/*
 * Turns captions into plain text for screen readers in one pass, and registers a factory through
 * which Qt gets the accessible interfaces of two control classes.
 */
#include "AccessibleCaption.h"

#include "TrackBar.h"
#include "TrackBarAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// The class name decides the type, which is what makes the static casts valid. Returning nullptr
// leaves the object to Qt's other factories.
QAccessibleInterface* ControlInterface(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("TTrackBar"))
        return new TTrackBarAccessible(static_cast<TTrackBar*>(Object));
    // A bevel only draws a line or a frame: a separator, which screen readers pass over.
    if (ClassName == QLatin1String("TBevel"))
        return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::Separator);
    return nullptr;
}

} // namespace

QString AccessibleCaption(const QString& Caption)
{
    QString name;
    name.reserve(Caption.size());
    for (qsizetype at = 0; at < Caption.size(); ++at) {
        const QChar c = Caption.at(at);
        const QChar next = at + 1 < Caption.size() ? Caption.at(at + 1) : QChar();
        if (c == QLatin1Char('&')) {
            // "Save && E&xit" becomes "Save & Exit": the second "&" of a pair is skipped, and a
            // single one, even at the end, is dropped.
            if (next == QLatin1Char('&')) {
                name += c;
                ++at;
            }
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // "\r\n" is one break and gives one space, not two.
            if (c == QLatin1Char('\r') && next == QLatin1Char('\n'))
                ++at;
            name += QLatin1Char(' ');
            continue;
        }
        name += c;
    }
    return name;
}

void InstallAccessibleControls()
{
    QAccessible::installFactory(ControlInterface);
}
