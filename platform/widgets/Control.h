#pragma once
// What every control shares: it is a component owned by its form and it stands for one
// Qt widget (the object itself, as each control derives from a Qt widget class).

#include "Component.h"

class QWidget;

class TControl : public TComponent {
public:
    // Owner: the form that Parent belongs to, or nothing for a control without a form.
    TControl(QWidget& Self, QWidget* Parent);

    QWidget& Widget() const { return FSelf; }

    // The control's own enabled flag; a disabled parent does not change it.
    bool Enabled() const;
    // A change of the own flag runs EnabledChanged, also inside a disabled parent.
    void SetEnabled(bool Value);

protected:
    // Runs right after the control's own Enabled changed (not when a parent's did).
    virtual void EnabledChanged() {}

private:
    QWidget& FSelf;
};

// The control a widget stands for, or nullptr for a plain Qt widget.
TControl* ControlOf(QWidget* Widget);
