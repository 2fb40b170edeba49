#pragma once
// The metrics the form descriptions are laid out for, over Qt's own style: check and radio
// indicators of 13 pixels with 4 pixels between indicator and caption, and scroll bars 16
// pixels wide, as the native controls have. Qt's larger defaults would clip captions that fit
// there.

#include <QProxyStyle>

class TPlatformStyle : public QProxyStyle {
    Q_OBJECT
public:
    int pixelMetric(PixelMetric Metric, const QStyleOption* Option = nullptr,
                    const QWidget* Widget = nullptr) const override;
};
