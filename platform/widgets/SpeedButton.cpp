#include "SpeedButton.h"

#include "EventGuard.h"

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>

TSpeedButton::TSpeedButton(QWidget* Parent) : QToolButton(Parent), TControl(*this, Parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &TSpeedButton::Click);
}

void TSpeedButton::SetGlyph(const QImage& Picture)
{
    if (Picture.isNull()) {
        setIcon(QIcon());
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(Picture);
    const QRgb transparent = Picture.pixel(0, Picture.height() - 1);
    pixmap.setMask(QBitmap::fromImage(Picture.createMaskFromColor(transparent, Qt::MaskInColor)));
    setIcon(QIcon(pixmap));
    setIconSize(Picture.size());
}

void TSpeedButton::SetGlyphName(const QString& Value)
{
    FGlyphName = Value;
    SetGlyph(QImage(Value));
}

void TSpeedButton::Click()
{
    FireEvent(OnClick, this);
}
