#include "EllipsEd.h"

#include "EventGuard.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace {

constexpr int DefaultWidth = 121;
// The native thin border: one pixel, which Qt scales with the screen as it does all sizes.
constexpr int BorderHeight = 1;

// The keys a dialog takes for its default and cancel buttons.
bool IsDialogKey(int Key)
{
    return Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape;
}

// The character height (the em, without leading) in pixels. The forms' fonts have no
// internal leading, so this is their cell height too.
int CharacterHeight(const QFont& Font)
{
    return QFontInfo(Font).pixelSize();
}

// a to z only: accented, full-width and all other characters stay as they are.
QChar AsciiUpper(QChar Character)
{
    if (Character < QLatin1Char('a') || Character > QLatin1Char('z'))
        return Character;
    return QChar(Character.unicode() - ('a' - 'A'));
}

} // namespace

TEllipsesEdit::TEllipsesEdit(QWidget* Parent) : TEdit(Parent), FButton(new TEllipsesButton(this))
{
    FButton->OnClick = [this](TObject*) { ButtonClicked(); };
    // The border is drawn here, as the native one, so that the text and the button can be
    // placed inside it to the pixel.
    setFrame(false);
    SetColor(Qt::white);
    resize(DefaultWidth, GetEditHeight());
    UpdateHeight();
}

TEllipsesEdit::~TEllipsesEdit()
{
    delete FButton.data();
}

void TEllipsesEdit::SetEditStyle(TEditStyle Value)
{
    if (Value == FEditStyle)
        return;
    FEditStyle = Value;
    CreateWnd();
    ArrangeButton();
}

void TEllipsesEdit::SetFirstCharUpper(bool Value)
{
    if (Value == FFirstCharUpper)
        return;
    FFirstCharUpper = Value;
    ApplyFirstCharUpper();
}

QColor TEllipsesEdit::Color() const
{
    return palette().color(QPalette::Base);
}

void TEllipsesEdit::SetColor(const QColor& Value)
{
    if (Value == Color())
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Value);
    setPalette(colours);
}

void TEllipsesEdit::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    UpdateHeight();
    ArrangeButton();
}

void TEllipsesEdit::SetCtl3D(bool Value)
{
    if (Value == FCtl3D)
        return;
    FCtl3D = Value;
    UpdateHeight();
    ArrangeButton();
}

QRect TEllipsesEdit::ClientRect() const
{
    const int border = BorderWidth();
    return rect().adjusted(border, border, -border, -border);
}

void TEllipsesEdit::CreateParams(TCreateParams& Params) const
{
    if (FEditStyle != esNormal)
        Params.Style |= ES_MULTILINE;
    else
        Params.Style &= ~ES_MULTILINE;
}

void TEllipsesEdit::Loaded()
{
    TEdit::Loaded();
    FActiveColor = Color();
    SetColor(DeactiveColor);
}

void TEllipsesEdit::DoEnter()
{
    TEdit::DoEnter();
    ArrangeButton();
    if (AutoSelect)
        selectAll();
    SetColor(FActiveColor);
}

void TEllipsesEdit::DoExit()
{
    TEdit::DoExit();
    ApplyFirstCharUpper();
    ArrangeButton();
    SetColor(DeactiveColor);
}

void TEllipsesEdit::KeyDown(int& Key, TShiftState Shift)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter) {
        TEdit::KeyDown(Key, Shift);
        return;
    }
    Key = 0;
    FEnterText = text();
    // Exactly Ctrl: the keypad's own flag does not count as a modifier held.
    if (ButtonShown() && (Shift & ~Qt::KeypadModifier) == Qt::ControlModifier)
        FButton->click();
}

void TEllipsesEdit::KeyPress(QChar& Key)
{
    const bool becomesFirst = text().isEmpty() || (selectionStart() == 0 && selectedText().size() == text().size());
    if (FFirstCharUpper && becomesFirst)
        Key = AsciiUpper(Key);
    TEdit::KeyPress(Key);
}

bool TEllipsesEdit::event(QEvent* Event)
{
    if (Event->type() == QEvent::ShortcutOverride && Multiline() &&
        IsDialogKey(static_cast<QKeyEvent*>(Event)->key())) {
        Event->accept();
        return true;
    }
    return TEdit::event(Event);
}

void TEllipsesEdit::keyPressEvent(QKeyEvent* Event)
{
    TEdit::keyPressEvent(Event);
    if (!IsDialogKey(Event->key()))
        return;
    // A multi-line edit keeps Enter and Esc; a single-line one leaves them to its window.
    if (Multiline())
        Event->accept();
    else
        Event->ignore();
}

void TEllipsesEdit::paintEvent(QPaintEvent* Event)
{
    // Enter itself never changes the text here (a line edit takes no line break), so all
    // that is left of it to settle is the selection. A text that changed meanwhile, say one
    // an OnButtonClick handler run by Ctrl+Enter chose, is that handler's and stays as it left it.
    if (!FEnterText.isEmpty()) {
        if (text() == FEnterText)
            selectAll();
        FEnterText.clear();
    }
    TEdit::paintEvent(Event);
    PaintBorder();
}

void TEllipsesEdit::resizeEvent(QResizeEvent* Event)
{
    TEdit::resizeEvent(Event);
    UpdateHeight();
    ArrangeButton();
}

void TEllipsesEdit::changeEvent(QEvent* Event)
{
    TEdit::changeEvent(Event);
    if (Event->type() != QEvent::FontChange && Event->type() != QEvent::StyleChange)
        return;
    UpdateHeight();
    ArrangeButton();
}

bool TEllipsesEdit::ButtonShown() const
{
    switch (FEditStyle) {
    case esNormal:
        return false;
    case esEllipses:
        return Focused();
    case esAlwaysEllipses:
        break;
    }
    return true;
}

int TEllipsesEdit::BorderWidth() const
{
    if (FBorderStyle != bsSingle)
        return 0;
    return FCtl3D ? 2 : 1;
}

int TEllipsesEdit::GetEditHeight() const
{
    const int own = CharacterHeight(font());
    if (FBorderStyle != bsSingle)
        return own;
    const int system = CharacterHeight(QApplication::font());
    return own + std::min(own, system) / 4 + 4 * BorderHeight - 1 + (FCtl3D ? 2 : 0);
}

void TEllipsesEdit::UpdateHeight()
{
    const int fixed = GetEditHeight();
    if (minimumHeight() != fixed || maximumHeight() != fixed)
        setFixedHeight(fixed);
}

void TEllipsesEdit::ArrangeButton()
{
    HandleNeeded();
    const QRect client = ClientRect();
    const int w = width();
    const int h = height();
    const bool shown = ButtonShown();
    if (shown) {
        const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        QRect place(w - arrow, 0, arrow, h);
        if (FBorderStyle == bsSingle && FCtl3D)
            place = QRect(w - arrow - 5, 0, arrow + 1, h - 4);
        else if (FBorderStyle == bsSingle)
            place = QRect(w - arrow - 3, 1, arrow + 3, h - 1);
        place.translate(client.topLeft());
        FButton->setGeometry(place);
        // A native child window shows only inside its parent's border.
        if (client.contains(place))
            FButton->clearMask();
        else
            FButton->setMask(QRegion(client.intersected(place).translated(-place.topLeft())));
    } else {
        FButton->resize(0, FButton->height());
    }
    FTextRect = QRect(0, 0, client.width() - 2 - (shown ? FButton->width() + 2 : 0), client.height() + 1);
    // A single-line edit ignores the rectangle and writes across its whole client area.
    const int right = Multiline() ? w - client.left() - FTextRect.width() : client.left();
    setTextMargins(client.left(), client.top(), right, client.top());
    update();
}

void TEllipsesEdit::ButtonClicked()
{
    FireEvent(OnButtonClick, this);
}

void TEllipsesEdit::ApplyFirstCharUpper()
{
    const QString present = text();
    if (!FFirstCharUpper || present.isEmpty())
        return;
    const QChar first = AsciiUpper(present.front());
    if (first == present.front())
        return;
    const int caret = cursorPosition();
    setText(first + present.mid(1));
    setCursorPosition(caret);
}

void TEllipsesEdit::HandleNeeded()
{
    if (FBuildCount == 0)
        CreateWnd();
}

void TEllipsesEdit::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    FBuiltParams = params;
    ++FBuildCount;
}

void TEllipsesEdit::PaintBorder()
{
    if (FBorderStyle != bsSingle)
        return;
    QPainter painter(this);
    if (FCtl3D) {
        qDrawWinPanel(&painter, rect(), palette(), true);
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
