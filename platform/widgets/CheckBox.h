#pragma once
// A two- or three-state check box whose click handler runs on every real change of its
// state, by the user or by code, before the assignment returns, and never when the state
// stays as it is.

#include "Control.h"

#include <QCheckBox>

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public QCheckBox, public TControl {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* Parent = nullptr);

    TCheckBoxState State() const;
    // The one state setter: nothing happens on the current state; otherwise the state is
    // stored and shown, then Click runs. A user's click comes through here too.
    void SetState(TCheckBoxState Value);

    // The caption, and the name screen readers are told: without the accelerator mark,
    // a line break as a space.
    void SetCaption(const QString& Value);

    // True only in cbChecked; a grayed box counts as not checked.
    bool Checked() const { return State() == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }

    // Whether a user's click leads from unchecked to grayed (then checked, then unchecked).
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }

    TNotifyEvent OnClick;

protected:
    // Runs after every state change; it fires OnClick.
    virtual void Click();

    void nextCheckState() override;

private:
    TCheckBoxState NextState() const;

    bool FAllowGrayed = false;
};
