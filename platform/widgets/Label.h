#pragma once
// A caption; with a focus control its "&" letter is an accelerator that focuses that control.

#include "Control.h"

#include <QLabel>

class TLabel : public QLabel, public TControl {
    Q_OBJECT
public:
    explicit TLabel(QWidget* Parent = nullptr);

    QString Caption() const { return text(); }
    TControl* FocusControl() const { return ControlOf(buddy()); }
};
