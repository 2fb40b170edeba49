#include "PlatformStyle.h"

namespace {

constexpr int IndicatorSize = 13;
constexpr int LabelSpacing = 4;
// The native horizontal scroll bar's arrow width, which the ellipsis edit's button takes.
constexpr int ScrollBarExtent = 16;

} // namespace

int TPlatformStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const
{
    switch (Metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return IndicatorSize;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return LabelSpacing;
    case PM_ScrollBarExtent:
        return ScrollBarExtent;
    default:
        return QProxyStyle::pixelMetric(Metric, Option, Widget);
    }
}
