#pragma once
// A captioned frame around other controls; its caption's accelerator focuses the first child.

#include "Control.h"

#include <QGroupBox>

class TGroupBox : public QGroupBox, public TControl {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* Parent = nullptr);

    QString Caption() const { return title(); }

protected:
    void paintEvent(QPaintEvent* Event) override;
};
