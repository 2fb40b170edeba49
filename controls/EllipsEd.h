#pragma once
// A one-line edit with a small button at its right end that shows three dots. A click on
// the button, or Ctrl+Enter in the box while the button shows, fires OnButtonClick with the
// edit as the sender (the owner shows a file chooser, say). The box shows one colour while
// it has the focus and DeactiveColor while it has not, can upper-case the first letter of
// its text, and keeps the height its font needs: any other height snaps back.
//
// With a style that shows the button the edit is "multi-line" in the native sense: it
// takes Enter and Esc for itself, so the window's default and cancel buttons (and any
// shortcut on those keys) do not get them while it has the focus. The text area ends two
// pixels left of the button and the text never runs under it.
//
// On a form, once the form description is read (Loaded), the Color the description gave
// becomes the focused colour and the box switches to DeactiveColor; an edit made in code is
// white either way until its colours are set. The program has no design mode, so the button
// of esEllipses shows only while the box has the focus. GUI thread only.

#include "CreateParams.h"
#include "Edit.h"
#include "EllipsesButton.h"

#include <QColor>
#include <QPointer>

#include <cstdint>

// When the button shows: never; while the box has the focus; always.
enum TEditStyle : unsigned char { esNormal, esEllipses, esAlwaysEllipses };

class TEllipsesEdit : public TEdit {
    Q_OBJECT
public:
    // A form description names the styles as members of the class.
    using enum TEditStyle;
    enum TBorderStyle : unsigned char { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)
    // The form description sets these by name.
    Q_PROPERTY(TEditStyle EditStyle READ EditStyle WRITE SetEditStyle)
    Q_PROPERTY(bool FirstCharUpper READ FirstCharUpper WRITE SetFirstCharUpper)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor DeactiveColor MEMBER DeactiveColor)
    Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(int Tag MEMBER Tag)

    explicit TEllipsesEdit(QWidget* Parent = nullptr);
    ~TEllipsesEdit() override;

    TEditStyle EditStyle() const { return FEditStyle; }
    // Re-builds the edit with or without the multi-line style and re-arranges at once.
    void SetEditStyle(TEditStyle Value);

    bool FirstCharUpper() const { return FFirstCharUpper; }
    // Switching it on upper-cases the first letter of the present text at once.
    void SetFirstCharUpper(bool Value);

    // The box's background; replaced by the focused or unfocused colour at every focus change.
    QColor Color() const;
    void SetColor(const QColor& Value);

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);

    TEllipsesButton& Button() const { return *FButton; }
    // The text rectangle, in the coordinates of the area inside the border.
    QRect TextRect() const { return FTextRect; }
    // The area inside the border, in the edit's own coordinates.
    QRect ClientRect() const;

    // The style the edit was last built with, and how many times it has been built.
    std::uint32_t BuiltStyle() const { return FBuiltParams.Style; }
    int BuildCount() const { return FBuildCount; }

    // Shown while the box does not have the focus (and once the form is loaded).
    QColor DeactiveColor = Qt::white;
    // Selects the whole text when the box gets the focus.
    bool AutoSelect = true;

    TNotifyEvent OnButtonClick;

protected:
    virtual void CreateParams(TCreateParams& Params) const;
    void Loaded() override;

    void DoEnter() override;
    void DoExit() override;
    void KeyDown(int& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;

    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    bool ButtonShown() const;
    bool Multiline() const { return (FBuiltParams.Style & ES_MULTILINE) != 0; }
    int BorderWidth() const;
    int GetEditHeight() const;
    void UpdateHeight();
    void ArrangeButton();
    void ButtonClicked();
    void ApplyFirstCharUpper();
    void HandleNeeded();
    void CreateWnd();
    void PaintBorder();

    bool FFirstCharUpper = false;
    QColor FActiveColor = Qt::white;
    // The text when Enter went down, until the next paint; empty when none is pending.
    QString FEnterText;
    // Its form may free it before the edit, as it owns both.
    QPointer<TEllipsesButton> FButton;
    TEditStyle FEditStyle = esEllipses;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCtl3D = true;
    QRect FTextRect;

    TCreateParams FBuiltParams;
    int FBuildCount = 0;
};
