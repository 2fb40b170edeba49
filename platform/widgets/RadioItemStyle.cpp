/*
 * Caps the radio indicator's width and height at FLimit, so 13 becomes 10 under a limit of 10;
 * other metrics pass through unchanged.
 */
#include "RadioItemStyle.h"

#include <algorithm>

int TRadioItemStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const
{
    const int size = TPlatformStyle::pixelMetric(Metric, Option, Widget);
    if (Metric != PM_ExclusiveIndicatorWidth && Metric != PM_ExclusiveIndicatorHeight)
        return size;
    return FLimit > 0 ? std::min(size, FLimit) : size;
}
