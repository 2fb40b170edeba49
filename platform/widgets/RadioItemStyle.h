#pragma once
// The style of a radio group's items. Their rows are one text line high, which the round
// indicator may exceed; it is shrunk to fit so that neighbouring items do not cut into each
// other's circle.

#include "PlatformStyle.h"

class TRadioItemStyle : public TPlatformStyle {
    Q_OBJECT
public:
    int pixelMetric(PixelMetric Metric, const QStyleOption* Option = nullptr,
                    const QWidget* Widget = nullptr) const override;
    // The largest indicator the rows allow; 0 for no limit.
    void SetLimit(int Value) { FLimit = Value; }

private:
    int FLimit = 0;
};
