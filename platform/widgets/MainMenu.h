#pragma once
// A window's menu bar, kept inside the window on every desktop so that the window's
// size stays what its description says.

#include "Control.h"

#include <QMenuBar>

class TMainMenu : public QMenuBar, public TControl {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* Parent = nullptr);
};
