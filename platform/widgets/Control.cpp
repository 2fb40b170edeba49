#include "Control.h"

#include <QWidget>

namespace {

TComponent* FormOf(QWidget* Parent)
{
    if (!Parent)
        return nullptr;
    return dynamic_cast<TComponent*>(Parent->window());
}

} // namespace

TControl::TControl(QWidget& Self, QWidget* Parent) : TComponent(FormOf(Parent)), FSelf(Self) {}

bool TControl::Enabled() const
{
    return !FSelf.testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool Value)
{
    // Qt sends no change event while a parent keeps the widget disabled either way.
    if (Value == Enabled())
        return;
    FSelf.setEnabled(Value);
    EnabledChanged();
}

TControl* ControlOf(QWidget* Widget)
{
    return dynamic_cast<TControl*>(Widget);
}
