#pragma once
// A radio button whose click handler runs only when it becomes checked, by the user or
// by code; the button unchecked as a consequence runs nothing. The radio buttons of one
// parent are one group, and one tab stop, as natively: Tab enters the group at the checked
// button (the first while none is), and the arrow keys move and choose inside it.

#include "Control.h"

#include <QRadioButton>

class TRadioButton : public QRadioButton, public TControl {
    Q_OBJECT
    // The form description sets the tag by this name.
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TRadioButton(QWidget* Parent = nullptr);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value);

    TNotifyEvent OnClick;

protected:
    virtual void Click();
    void nextCheckState() override;

private:
    // Makes the group's checked button (else its first) its one tab stop.
    void ShowTabStop();
};
