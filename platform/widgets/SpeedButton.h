#pragma once
// A flat button with a picture that never takes the focus. The colour of the picture's
// bottom-left pixel is transparent; Qt derives the greyed look of a disabled button.

#include "Control.h"

#include <QToolButton>

class QImage;

class TSpeedButton : public QToolButton, public TControl {
    Q_OBJECT
    // The form description names the picture by this property (a file or resource path).
    Q_PROPERTY(QString Glyph READ GlyphName WRITE SetGlyphName)
public:
    explicit TSpeedButton(QWidget* Parent = nullptr);

    void SetGlyph(const QImage& Picture);
    QString GlyphName() const { return FGlyphName; }
    void SetGlyphName(const QString& Value);

    bool Flat() const { return autoRaise(); }
    QString Hint() const { return toolTip(); }

    TNotifyEvent OnClick;

protected:
    virtual void Click();

private:
    QString FGlyphName;
};
