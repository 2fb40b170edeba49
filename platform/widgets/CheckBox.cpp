/*
 * Translates between the control's states and Qt's, and holds no copy of its own: State reads Qt's
 * value each time. A click and an assignment both end in SetState.
 */
#include "CheckBox.h"

#include "AccessibleCaption.h"
#include "EventGuard.h"

namespace {

Qt::CheckState ToQt(TCheckBoxState State)
{
    switch (State) {
    case cbChecked:
        return Qt::Checked;
    case cbGrayed:
        return Qt::PartiallyChecked;
    case cbUnchecked:
        break;
    }
    return Qt::Unchecked;
}

} // namespace

TCheckBox::TCheckBox(QWidget* Parent) : QCheckBox(Parent), TControl(*this, Parent)
{
    // Opaque like the native box, so that it can sit on a frame's edge as its title.
    setAutoFillBackground(true);
}

void TCheckBox::SetCaption(const QString& Value)
{
    setText(Value);
    setAccessibleName(AccessibleCaption(Value));
}

TCheckBoxState TCheckBox::State() const
{
    switch (checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    case Qt::Unchecked:
        break;
    }
    return cbUnchecked;
}

void TCheckBox::SetState(TCheckBoxState Value)
{
    // Also stops a handler that assigns the current state again from calling itself without end.
    if (Value == State())
        return;
    // Stored before Click, so the handler already reads the new state.
    setCheckState(ToQt(Value));
    Click();
}

void TCheckBox::Click()
{
    FireEvent(OnClick, this);
}

// Qt calls this on a user's click; the override replaces Qt's own cycle with NextState.
void TCheckBox::nextCheckState()
{
    SetState(NextState());
}

TCheckBoxState TCheckBox::NextState() const
{
    switch (State()) {
    case cbUnchecked:
        return FAllowGrayed ? cbGrayed : cbChecked;
    case cbChecked:
        return cbUnchecked;
    case cbGrayed:
        break;
    }
    // A box that code has set to grayed goes to checked even when AllowGrayed is off.
    return cbChecked;
}
