/*
 * State() reduces the enabled, Down and pressed flags to one value, which Paint hands first to
 * DrawFace and then to DrawGlyphAndCaption, so both draw the same state. Clicks come through Qt's
 * clicked signal to Clicked, which settles FDown before the handler runs. The hover flag of a flat
 * button is changed by CMMouseEnter and CMMouseLeave, called on enter, leave, release and
 * enabling. SetDown and ReleaseGroup work together to keep one Down button per group.
 */
#include "SpeedButton.h"

#include "EventGuard.h"
#include "GlyphStrip.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include <algorithm>

namespace {

constexpr int DefaultSize = 25;
// Between the glyph and the caption.
constexpr int GlyphSpacing = 4;

// Centred as the native layout centres, the odd pixel going right and down.
int Centred(int Room, int Size)
{
    // Room 25 and Size 16 give 5, leaving 4 on the far side.
    return (Room - Size + 1) / 2;
}

} // namespace

TSpeedButton::TSpeedButton(QWidget* Parent) : QToolButton(Parent), TControl(*this, Parent)
{
    setFocusPolicy(Qt::NoFocus);
    resize(DefaultSize, DefaultSize);
    connect(this, &QToolButton::clicked, this, &TSpeedButton::Clicked);
}

void TSpeedButton::SetGlyph(const QImage& Picture)
{
    FGlyphStrip = Picture;
    UpdateGlyphs();
}

void TSpeedButton::SetGlyphName(const QString& Value)
{
    FGlyphName = Value;
    SetGlyph(QImage(Value));
}

void TSpeedButton::SetNumGlyphs(int Value)
{
    Value = std::clamp(Value, 1, MaxGlyphs);
    if (Value == FNumGlyphs)
        return;
    FNumGlyphs = Value;
    UpdateGlyphs();
}

void TSpeedButton::SetGroupIndex(int Value)
{
    if (Value == FGroupIndex)
        return;
    FGroupIndex = Value;
    // Leaving for group 0 releases the button, while joining a group when already Down releases
    // that group's other Down button.
    if (FGroupIndex == 0)
        SetDown(false);
    else if (FDown)
        ReleaseGroup();
}

void TSpeedButton::SetDown(bool Value)
{
    // GroupIndex has to be set before Down, or the Down is dropped here.
    if (FGroupIndex == 0)
        Value = false;
    if (Value == FDown)
        return;
    FDown = Value;
    // The others receive SetDown(false), which does not call ReleaseGroup again, so the recursion
    // ends there.
    if (FDown)
        ReleaseGroup();
    update();
}

TButtonState TSpeedButton::State() const
{
    // The order decides the look: a disabled Down button draws as disabled, and a Down button
    // being pressed stays bsExclusive.
    if (!isEnabled())
        return bsDisabled;
    if (FDown)
        return bsExclusive;
    // Qt keeps the button down while the left button is held with the pointer over it.
    if (isDown())
        return bsDown;
    return bsUp;
}

bool TSpeedButton::event(QEvent* Event)
{
    // Qt stores the new tip before sending this event, so toolTip() already returns it.
    if (Event->type() == QEvent::ToolTipChange && text().isEmpty())
        setAccessibleName(toolTip());
    return QToolButton::event(Event);
}

void TSpeedButton::Click()
{
    FireEvent(OnClick, this);
}

void TSpeedButton::Paint(QPainter& Canvas)
{
    const TButtonState drawState = State();
    DrawFace(Canvas, drawState);
    DrawGlyphAndCaption(Canvas, drawState);
}

void TSpeedButton::CMMouseEnter()
{
    if (!Flat() || FMouseInControl || !isEnabled())
        return;
    FMouseInControl = true;
    repaint();
}

void TSpeedButton::CMMouseLeave()
{
    if (!FMouseInControl)
        return;
    FMouseInControl = false;
    repaint();
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    Paint(canvas);
}

void TSpeedButton::enterEvent(QEnterEvent*)
{
    // Qt's own hover look is not drawn: the enter and leave notices decide it.
    CMMouseEnter();
}

void TSpeedButton::leaveEvent(QEvent*)
{
    CMMouseLeave();
}

void TSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && isEnabled())
        FDragging = true;
    QToolButton::mousePressEvent(Event);
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    // The drag flag and the pointer test are settled before the base call, since the members may
    // be gone after it.
    const bool trackRelease = FDragging && Event->button() == Qt::LeftButton;
    if (trackRelease)
        FDragging = false;
    const bool over = rect().contains(Event->position().toPoint());
    // The click's handler may free the button (a dialog that closes, say).
    QPointer<TSpeedButton> self(this);
    QToolButton::mouseReleaseEvent(Event);
    if (self && trackRelease && Flat() && isEnabled())
        over ? CMMouseEnter() : CMMouseLeave();
}

void TSpeedButton::changeEvent(QEvent* Event)
{
    QToolButton::changeEvent(Event);
    if (Event->type() != QEvent::EnabledChange)
        return;
    // DrawFace tests the hover flag without testing for enabled, so a flat button disabled under
    // the pointer would keep its raised edge.
    if (!isEnabled()) {
        FMouseInControl = false;
        return;
    }
    // The pointer may already lie over the button, in which case no enter event would follow; the
    // cursor's position is asked instead.
    if (Flat())
        UpdateTracking();
}

void TSpeedButton::Clicked()
{
    if (FGroupIndex != 0) {
        if (!FDown)
            SetDown(true);
        else if (AllowAllUp)
            SetDown(false);
    }
    Click();
}

void TSpeedButton::UpdateGlyphs()
{
    const TGlyphImages glyphs = SplitGlyphStrip(FGlyphStrip, FNumGlyphs);
    FGlyph = glyphs.Normal;
    FDisabledGlyph = glyphs.Disabled;
    if (FGlyph.isNull()) {
        setIcon(QIcon());
        return;
    }
    setIcon(QIcon(FGlyph));
    setIconSize(FGlyph.size());
    // The strip's own disabled image wins; otherwise the style derives one from the normal glyph.
    if (!FDisabledGlyph.isNull())
        return;
    QStyleOption option;
    option.initFrom(this);
    FDisabledGlyph = style()->generatedIconPixmap(QIcon::Disabled, FGlyph, &option);
}

void TSpeedButton::UpdateTracking()
{
    rect().contains(mapFromGlobal(QCursor::pos())) ? CMMouseEnter() : CMMouseLeave();
}

void TSpeedButton::ReleaseGroup()
{
    if (!parentWidget())
        return;
    for (TSpeedButton* other : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly))
        if (other != this && other->FGroupIndex == FGroupIndex)
            other->SetDown(false);
}

void TSpeedButton::DrawFace(QPainter& Canvas, TButtonState DrawState)
{
    const bool pushed = DrawState == bsDown || DrawState == bsExclusive;
    QRect face = rect();
    if (!Flat()) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        option.state |= pushed ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &Canvas, this);
        face.adjust(2, 2, -2, -2);
    } else if (pushed || FMouseInControl) {
        qDrawShadePanel(&Canvas, face, palette(), pushed, 1);
        face.adjust(1, 1, -1, -1);
    }
    if (DrawState != bsExclusive || (Flat() && FMouseInControl))
        return;
    // The solid fill supplies the colour between the dots of the half-dense pattern. On a 25 by 25
    // button this covers 21 by 21 pixels, or 23 by 23 when flat.
    Canvas.fillRect(face, palette().button());
    Canvas.fillRect(face, QBrush(palette().light().color(), Qt::Dense4Pattern));
}

void TSpeedButton::DrawGlyphAndCaption(QPainter& Canvas, TButtonState DrawState)
{
    const QPixmap& glyph = DrawState == bsDisabled ? FDisabledGlyph : FGlyph;
    const QString caption = text();
    const QSize glyphSize = glyph.isNull() ? QSize() : glyph.deviceIndependentSize().toSize();
    const int captionWidth = caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption);
    const int spacing = glyph.isNull() || caption.isEmpty() ? 0 : GlyphSpacing;
    const int shift = DrawState == bsDown || DrawState == bsExclusive ? 1 : 0;
    // Glyph and caption are centred as one block. In a width of 80, a 16-pixel glyph, the gap of 4
    // and a 40-pixel caption take 60, so the glyph starts at 10 and the caption at 30, or 11 and
    // 31 when pushed.
    const int left = Centred(width(), glyphSize.width() + spacing + captionWidth) + shift;
    if (!glyph.isNull())
        Canvas.drawPixmap(left, Centred(height(), glyphSize.height()) + shift, glyph);
    if (caption.isEmpty())
        return;
    const QRect textBox(left + glyphSize.width() + spacing, shift, captionWidth, height());
    style()->drawItemText(&Canvas, textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                          DrawState != bsDisabled, caption, QPalette::ButtonText);
}
