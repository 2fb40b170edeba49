#pragma once
// A check box two text lines high whose caption breaks at a carriage return and wraps at
// the box's width, placed at the top, middle or bottom of the box. It can also drive the
// Enabled state of one other control from its own checked state.
//
// Its "native window" is Qt's window-system side of the widget, which Qt creates when the
// box, or the window it sits in, is first shown. The box is built from its creation
// parameters when it is first shown and re-built when its style changes afterwards. The
// program has no design mode (its forms are compiled from .ui files and never edited live),
// so a box is never in a designer. GUI thread only.

#include "CheckBox.h"
#include "CreateParams.h"

#include <QPointer>

#include <cstdint>

class QStyleOptionButton;

enum TVertAlignment : unsigned char { vaTop, vaCenter, vaBottom };

class TMultiLineCheckBox : public TCheckBox {
    Q_OBJECT
public:
    explicit TMultiLineCheckBox(QWidget* Parent = nullptr);

    // The control whose Enabled follows the box: Enabled and Checked, after every state
    // change and every change of the box's own Enabled. Not owned; it is unlinked when it
    // is destroyed, whichever component owns it.
    TControl* EnabledControl() const;
    // Assigning a new control gives it the box's Checked at once (Enabled is not looked at).
    void SetEnabledControl(TControl* Value);

    TVertAlignment VertAlignment() const { return FVertAlignment; }
    void SetVertAlignment(TVertAlignment Value);

    bool Wordwrap() const { return FWordwrap; }
    void SetWordwrap(bool Value);

    bool HandleAllocated() const;

    // The style the box was last built with, and how many times it has been built.
    std::uint32_t BuiltStyle() const { return FBuiltParams.Style; }
    int BuildCount() const { return FBuildCount; }

protected:
    // Fills in the parameters the box is built with, from its current properties.
    virtual void CreateParams(TCreateParams& Params) const;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Click() override;
    void EnabledChanged() override;

    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool hitButton(const QPoint& Pos) const override;

private:
    void CreateWnd();
    void RecreateWnd();
    void UpdateEnabledControl();

    int TextFlags(const QStyleOptionButton& Option) const;
    QRect IndicatorRect(const QStyleOptionButton& Option) const;

    // The link and a guard that empties itself when the linked widget is destroyed.
    TControl* FEnabledControl = nullptr;
    QPointer<QWidget> FEnabledWidget;
    TVertAlignment FVertAlignment = vaCenter;
    bool FWordwrap = true;

    TCreateParams FBuiltParams;
    int FBuildCount = 0;
};
