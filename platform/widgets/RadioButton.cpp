#include "RadioButton.h"

#include "EventGuard.h"

TRadioButton::TRadioButton(QWidget* Parent) : QRadioButton(Parent), TControl(*this, Parent) {}

void TRadioButton::SetChecked(bool Value)
{
    if (Value == isChecked())
        return;
    setChecked(Value);
    if (Value)
        Click();
}

void TRadioButton::Click()
{
    FireEvent(OnClick, this);
}

void TRadioButton::nextCheckState()
{
    // A user's click on a checked button leaves it checked and so runs nothing.
    const bool wasChecked = isChecked();
    QRadioButton::nextCheckState();
    if (!wasChecked && isChecked())
        Click();
}
