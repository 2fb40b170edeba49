#pragma once
// A container with an outer and an inner bevel, each lowered, raised or absent.

#include "Control.h"

#include <QFrame>

class TPanel : public QFrame, public TControl {
    Q_OBJECT
public:
    enum TPanelBevel { bvNone, bvLowered, bvRaised };
    Q_ENUM(TPanelBevel)
    // The form description sets the bevels by these names.
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE SetBevelInner)

    explicit TPanel(QWidget* Parent = nullptr);

    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TPanelBevel FBevelOuter = bvRaised;
    TPanelBevel FBevelInner = bvNone;
};
