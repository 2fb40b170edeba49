#pragma once
// A one-pixel box drawn into its parent, lowered (dark top and left, light bottom and
// right) or raised. It takes no input; controls placed over it stay usable.

#include "Control.h"

#include <QWidget>

class TBevel : public QWidget, public TControl {
    Q_OBJECT
public:
    enum TBevelStyle { bsLowered, bsRaised };
    Q_ENUM(TBevelStyle)
    Q_PROPERTY(TBevelStyle Style READ Style WRITE SetStyle)

    explicit TBevel(QWidget* Parent = nullptr);

    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TBevelStyle FStyle = bsLowered;
};
