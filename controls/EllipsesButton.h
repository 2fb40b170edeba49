#pragma once
// The button with three dots at the right end of an ellipsis edit. It is drawn as the native
// push button with its two top-left lines redrawn (face outside, white inside), or, while the
// left mouse button holds it down, as a flat face with a one-pixel shadow frame; the dots stay
// black in every state, disabled included. It never takes the focus, and the pointer over it
// is the arrow, not the edit's text cursor. Screen readers know it as "参照" (browse).
// GUI thread only.

#include "SpeedButton.h"

class TEllipsesButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TEllipsesButton(QWidget* Parent = nullptr);

    // True between the left button going down on it and coming up (or its click being handled).
    bool Pressed() const { return FPressed; }

protected:
    // Shows the raised face again before OnClick runs, so that it does not look pressed while
    // the handler works (a modal file chooser, say).
    void Click() override;

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FPressed = false;
};
