#pragma once
// A speed button with a two-pixel bevel of its own in fixed greys and white: raised while
// the pointer is over it, sunken while it is held down. A flat one shows a frame only while
// the pointer is over it; the raised look can carry a dotted focus rectangle. Everything
// else (the click, the glyph strip, flat mode, groups, hints) is the speed button's.
//
// The hover flag follows the pointer's enter and leave notices alone, each of which repaints
// the button at once, whether or not it is enabled or flat; the speed button's own hover
// edge is never drawn. GUI thread only.

#include "SpeedButton.h"

class TSoftButt : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(bool ShowFocusRing MEMBER ShowFocusRing)
public:
    explicit TSoftButt(QWidget* Parent = nullptr);

    // Read at each paint; changing it repaints nothing by itself.
    bool ShowFocusRing = true;

    bool MouseInControl() const { return FMouseIn; }

protected:
    void Paint(QPainter& Canvas) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;

private:
    bool FMouseIn = false;
};
