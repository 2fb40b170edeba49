#pragma once
// Where the window manager has put a window's frame, in screen pixels, as the X server has
// it. Qt keeps positions in its own scaled pixels and rounds the frame's corner from the
// client area's and the frame's widths, which moves an odd-sized border's window by a
// pixel at every round trip (to the left of the screen) under QT_SCALE_FACTOR=2.

#include <QPoint>

#include <optional>

class QWidget;

// Nothing when Window is not shown on an X11 display.
std::optional<QPoint> X11FramePosition(const QWidget& Window);
