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
    FSelf.setEnabled(Value);
}

int TControl::Left() const
{
    return FSelf.x();
}

int TControl::Top() const
{
    return FSelf.y();
}

int TControl::Width() const
{
    return FSelf.width();
}

int TControl::Height() const
{
    return FSelf.height();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FSelf.setGeometry(ALeft, ATop, AWidth, AHeight);
}

TControl* ControlOf(QWidget* Widget)
{
    return dynamic_cast<TControl*>(Widget);
}
