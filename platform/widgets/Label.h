#pragma once
// A caption; with a focus control its "&" letter is an accelerator that focuses that control.
// It sizes itself to its text (AutoSize, on by default), keeping its top-left corner, so that
// a font taller or wider than the designer's never clips it.

#include "Control.h"

#include <QLabel>

class TLabel : public QLabel, public TControl {
    Q_OBJECT
public:
    explicit TLabel(QWidget* Parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Value);
    TControl* FocusControl() const { return ControlOf(buddy()); }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

protected:
    bool event(QEvent* Event) override;

private:
    void AdjustSize();

    bool FAutoSize = true;
};
