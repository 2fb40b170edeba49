#include "MlChkbox.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

namespace {

constexpr int DefaultWidth = 97;
constexpr int DefaultHeight = 33;

// The caption as drawn: with the multi-line style a carriage return, a line feed or the
// pair breaks the line; without it the text stays on one line.
QString ShownCaption(const QString& Caption, std::uint32_t Style)
{
    QString shown = Caption;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    if (!(Style & BS_MULTILINE))
        shown.replace(QChar('\n'), QChar(' '));
    return shown;
}

// A button without any of the vertical bits centres its caption, as the native one does.
TVertAlignment AlignmentOfStyle(std::uint32_t Style)
{
    switch (Style & BS_VCENTER) {
    case BS_TOP:
        return vaTop;
    case BS_BOTTOM:
        return vaBottom;
    default:
        break;
    }
    return vaCenter;
}

Qt::Alignment QtAlignment(TVertAlignment Alignment)
{
    switch (Alignment) {
    case vaTop:
        return Qt::AlignTop;
    case vaBottom:
        return Qt::AlignBottom;
    case vaCenter:
        break;
    }
    return Qt::AlignVCenter;
}

} // namespace

TMultiLineCheckBox::TMultiLineCheckBox(QWidget* Parent) : TCheckBox(Parent)
{
    resize(DefaultWidth, DefaultHeight);
    // It sits inside frames, never on their edge as a title: it shows the frame's own shade.
    setAutoFillBackground(false);
}

TControl* TMultiLineCheckBox::EnabledControl() const
{
    return FEnabledWidget ? FEnabledControl : nullptr;
}

void TMultiLineCheckBox::SetEnabledControl(TControl* Value)
{
    if (Value == EnabledControl())
        return;
    FEnabledControl = Value;
    FEnabledWidget = Value ? &Value->Widget() : nullptr;
    if (Value)
        Value->SetEnabled(Checked());
}

void TMultiLineCheckBox::SetVertAlignment(TVertAlignment Value)
{
    if (Value == FVertAlignment)
        return;
    FVertAlignment = Value;
    RecreateWnd();
}

void TMultiLineCheckBox::SetWordwrap(bool Value)
{
    if (Value == FWordwrap)
        return;
    FWordwrap = Value;
    RecreateWnd();
}

bool TMultiLineCheckBox::HandleAllocated() const
{
    return testAttribute(Qt::WA_WState_Created);
}

void TMultiLineCheckBox::CreateParams(TCreateParams& Params) const
{
    if (FWordwrap)
        Params.Style |= BS_MULTILINE;
    else
        Params.Style &= ~BS_MULTILINE;
    switch (FVertAlignment) {
    case vaTop:
        Params.Style |= BS_TOP;
        break;
    case vaCenter:
        Params.Style |= BS_VCENTER;
        break;
    case vaBottom:
        Params.Style |= BS_BOTTOM;
        break;
    }
}

void TMultiLineCheckBox::Notification(TComponent* AComponent, TOperation Operation)
{
    TCheckBox::Notification(AComponent, Operation);
    // Compared by address only: the component is already being destroyed.
    if (Operation != TOperation::opRemove || AComponent != FEnabledControl)
        return;
    FEnabledControl = nullptr;
    FEnabledWidget = nullptr;
}

void TMultiLineCheckBox::Click()
{
    TCheckBox::Click();
    UpdateEnabledControl();
}

void TMultiLineCheckBox::EnabledChanged()
{
    TCheckBox::EnabledChanged();
    UpdateEnabledControl();
}

void TMultiLineCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    QStyleOptionButton indicator = option;
    indicator.rect = IndicatorRect(option);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

    const QRect textArea = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const QString caption = ShownCaption(text(), FBuiltParams.Style);
    const int flags = TextFlags(option);
    painter.drawItemText(textArea, flags, option.palette, isEnabled(), caption, QPalette::WindowText);
    if (!(option.state & QStyle::State_HasFocus) || caption.isEmpty())
        return;
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = fontMetrics().boundingRect(textArea, flags, caption).adjusted(-1, 0, 1, 0);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

void TMultiLineCheckBox::showEvent(QShowEvent* Event)
{
    TCheckBox::showEvent(Event);
    if (FBuildCount == 0)
        CreateWnd();
}

bool TMultiLineCheckBox::hitButton(const QPoint& Pos) const
{
    // A native button takes a click anywhere in its window, not only on the text's line.
    return rect().contains(Pos);
}

void TMultiLineCheckBox::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    FBuiltParams = params;
    ++FBuildCount;
    updateGeometry();
    update();
}

void TMultiLineCheckBox::RecreateWnd()
{
    // Without a native window the new value applies when the box is first shown. Caption and
    // check state live in the object, so a re-built box keeps them.
    if (HandleAllocated())
        CreateWnd();
}

void TMultiLineCheckBox::UpdateEnabledControl()
{
    TControl* linked = EnabledControl();
    if (!linked || !HandleAllocated())
        return;
    linked->SetEnabled(Enabled() && Checked());
}

int TMultiLineCheckBox::TextFlags(const QStyleOptionButton& Option) const
{
    const Qt::Alignment alignment = Qt::AlignLeft | QtAlignment(AlignmentOfStyle(FBuiltParams.Style));
    int flags = QStyle::visualAlignment(layoutDirection(), alignment) | Qt::TextShowMnemonic;
    if (FBuiltParams.Style & BS_MULTILINE)
        flags |= Qt::TextWordWrap;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &Option, this))
        flags |= Qt::TextHideMnemonic;
    return flags;
}

QRect TMultiLineCheckBox::IndicatorRect(const QStyleOptionButton& Option) const
{
    // The check mark stands beside the first line, the middle or the last line.
    QRect rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Option, this);
    const int inLine = std::max(0, (fontMetrics().height() - rect.height()) / 2);
    switch (AlignmentOfStyle(FBuiltParams.Style)) {
    case vaTop:
        rect.moveTop(Option.rect.top() + inLine);
        break;
    case vaBottom:
        rect.moveBottom(Option.rect.bottom() - inLine);
        break;
    case vaCenter:
        break;
    }
    return rect;
}
