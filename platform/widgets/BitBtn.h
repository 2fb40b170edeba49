#pragma once
// A push button with a glyph beside its caption: a strip of NumGlyphs images side by side
// (normal, then disabled), the colour of the strip's bottom-left pixel transparent. A click
// first gives its form the button's ModalResult, then runs OnClick. Enter anywhere in the
// form presses the Default button, Esc the Cancel button, unless the focused control keeps
// the key; Enter and Space press the focused button. Kind bkCancel makes the platform's
// cancel button: its caption, its red cross, Cancel, and the modal result mrCancel.
// GUI thread only.

#include "Control.h"

#include <QImage>
#include <QPushButton>

enum TBitBtnKind : unsigned char { bkCustom, bkCancel };

class TBitBtn : public QPushButton, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString Glyph READ GlyphName WRITE SetGlyphName)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel MEMBER Cancel)
    Q_PROPERTY(int ModalResult MEMBER ModalResult)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    using enum TBitBtnKind;
    Q_ENUM(TBitBtnKind)
    Q_PROPERTY(TBitBtnKind Kind READ Kind WRITE SetKind)

    explicit TBitBtn(QWidget* Parent = nullptr);

    QString Caption() const { return text(); }
    // Enter in the form presses this button.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);

    void SetGlyph(const QImage& Picture);
    QString GlyphName() const { return FGlyphName; }
    void SetGlyphName(const QString& Value);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Value);

    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind Value);

    // Esc in the form presses this button.
    bool Cancel = false;
    // Given to the form at every click (0, mrNone, leaves a modal form open).
    int ModalResult = 0;

    TNotifyEvent OnClick;

protected:
    virtual void Click();

    void focusOutEvent(QFocusEvent* Event) override;

private:
    void UpdateGlyphs();

    QString FGlyphName;
    QImage FGlyphStrip;
    bool FDefault = false;
    int FNumGlyphs = 1;
    TBitBtnKind FKind = bkCustom;
};
