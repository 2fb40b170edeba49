/*
 * Answers Qt's accessibility queries about a TTrackBar by asking the slider itself at each call,
 * so no value is kept here that could go stale. Queries without a slider-specific answer go on to
 * QAccessibleWidget.
 */
#include "TrackBarAccessible.h"

#include "TrackBar.h"

TTrackBarAccessible::TTrackBarAccessible(TTrackBar* Bar) : QAccessibleWidget(Bar, QAccessible::Slider) {}

TTrackBar* TTrackBarAccessible::Bar() const
{
    return static_cast<TTrackBar*>(widget());
}

QString TTrackBarAccessible::text(QAccessible::Text Kind) const
{
    if (Kind == QAccessible::Value)
        return Bar()->PositionText();
    return QAccessibleWidget::text(Kind);
}

void* TTrackBarAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    // The value interface is a second base class, so the cast to it has to happen before the
    // pointer becomes void*; a plain this could carry the wrong address.
    if (Type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

QVariant TTrackBarAccessible::currentValue() const
{
    return Bar()->Position();
}

void TTrackBarAccessible::setCurrentValue(const QVariant& Value)
{
    Bar()->MoveAsUser(Value.toInt());
}

QVariant TTrackBarAccessible::maximumValue() const
{
    return Bar()->Max();
}

QVariant TTrackBarAccessible::minimumValue() const
{
    return Bar()->Min();
}

QVariant TTrackBarAccessible::minimumStepSize() const
{
    return 1;
}
