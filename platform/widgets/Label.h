#pragma once
// A caption; with a focus control its "&" letter is an accelerator that focuses that control.
// Like the native label's AutoSize it sizes itself to its text, keeping its top-left corner,
// so that a font taller or wider than the designer's never clips it.

#include "Control.h"

#include <QLabel>

class TLabel : public QLabel, public TControl {
    Q_OBJECT
public:
    explicit TLabel(QWidget* Parent = nullptr);

    QString Caption() const { return text(); }
    TControl* FocusControl() const { return ControlOf(buddy()); }

protected:
    bool event(QEvent* Event) override;
};
