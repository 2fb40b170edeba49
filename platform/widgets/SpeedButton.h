#pragma once
// A button that never takes the focus and draws itself as the native speed button does.
// Flat, it has no background of its own: a one-pixel raised edge while the pointer is over
// it, a sunken one while it is held down. Not flat, it has the push-button face. Its glyph
// is a strip of NumGlyphs images side by side (normal, then disabled); the colour of the
// strip's bottom-left pixel is transparent. With one image Qt derives the greyed look of a
// disabled button. While held down the glyph moves one pixel right and down.
//
// Buttons of the same parent with the same GroupIndex (not 0) form a group in which at most
// one is Down; a click puts the clicked one Down. Without a caption it is named by its hint
// for screen readers. GUI thread only.

#include "Control.h"

#include <QImage>
#include <QPixmap>
#include <QToolButton>

class QPainter;

// How the button is drawn: held down with the pointer over it, disabled, or Down as the
// selected member of a group ("exclusive").
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TSpeedButton : public QToolButton, public TControl {
    Q_OBJECT
    // The form description names the picture by this property (a file or resource path).
    Q_PROPERTY(QString Glyph READ GlyphName WRITE SetGlyphName)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TSpeedButton(QWidget* Parent = nullptr);

    void SetGlyph(const QImage& Picture);
    QString GlyphName() const { return FGlyphName; }
    void SetGlyphName(const QString& Value);
    // How many images of equal width the glyph strip holds (1 to 4).
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Value);

    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    // Only a button of a group can be Down; putting one Down releases the others.
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    // Whether clicking the group's Down button releases it.
    bool AllowAllUp = false;

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool Value) { setAutoRaise(Value); }
    QString Caption() const { return text(); }
    QString Hint() const { return toolTip(); }

    TButtonState State() const;

    TNotifyEvent OnClick;

protected:
    virtual void Click();
    // Draws the button on Canvas, over the parent's background.
    virtual void Paint(QPainter& Canvas);
    // The pointer entered or left the button; also sent by the button itself after a
    // release and when it becomes enabled, as the pointer then lies.
    virtual void CMMouseEnter();
    virtual void CMMouseLeave();

    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void Clicked();
    void UpdateGlyphs();
    void UpdateTracking();
    void ReleaseGroup();
    void DrawFace(QPainter& Canvas, TButtonState DrawState);
    void DrawGlyphAndCaption(QPainter& Canvas, TButtonState DrawState);

    QString FGlyphName;
    QImage FGlyphStrip;
    QPixmap FGlyph;
    QPixmap FDisabledGlyph;
    int FNumGlyphs = 1;
    int FGroupIndex = 0;
    bool FDown = false;
    // The button's own hover flag, which draws the raised edge of a flat button.
    bool FMouseInControl = false;
    // The left button went down on the enabled button and has not come up yet.
    bool FDragging = false;
};
