#pragma once
// A slider as a screen reader sees it: named as Qt names it (its label or group), its value
// given as the slider's position text, and a value set through it counts as the user's move.

#include <QAccessibleWidget>

class TTrackBar;

class TTrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TTrackBarAccessible(TTrackBar* Bar);

    QString text(QAccessible::Text Kind) const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& Value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TTrackBar* Bar() const;
};
