/*
 * Two paths reach Click: SetChecked, for code, and nextCheckState, for the user. Qt's plain
 * setChecked bypasses both, yet its toggled signal still makes ShowTabStop renew the focus
 * policies of all the siblings.
 */
#include "RadioButton.h"

#include "EventGuard.h"

#include <algorithm>

TRadioButton::TRadioButton(QWidget* Parent) : QRadioButton(Parent), TControl(*this, Parent)
{
    connect(this, &QAbstractButton::toggled, this, &TRadioButton::ShowTabStop);
    ShowTabStop();
}

void TRadioButton::ShowTabStop()
{
    if (!parentWidget())
        return;
    const auto Group = parentWidget()->findChildren<TRadioButton*>(Qt::FindDirectChildrenOnly);
    const auto Checked = std::find_if(Group.begin(), Group.end(), [](TRadioButton* Button) { return Button->isChecked(); });
    // Group holds at least this button, a direct child of the parent, so front() is valid even
    // when called from the constructor.
    TRadioButton* const Stop = Checked != Group.end() ? *Checked : Group.front();
    for (TRadioButton* Button : Group)
        Button->setFocusPolicy(Button == Stop ? Qt::StrongFocus : Qt::ClickFocus);
}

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
