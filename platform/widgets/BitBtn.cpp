/*
 * Keeps the glyph strip and the number of images in it, and rebuilds the icon from both through
 * UpdateGlyphs when either changes. A click goes from Qt's signal to Click, which passes the modal
 * result to the form and then fires the handler.
 */
#include "BitBtn.h"

#include "EventGuard.h"
#include "Form.h"
#include "GlyphStrip.h"

#include <QIcon>

#include <algorithm>

namespace {

constexpr int DefaultWidth = 75;
constexpr int DefaultHeight = 25;
constexpr int CancelGlyphs = 2;

} // namespace

// Outside any namespace, as Q_INIT_RESOURCE needs: the library is static.
static void InitWidgetResources()
{
    Q_INIT_RESOURCE(widgets);
}

TBitBtn::TBitBtn(QWidget* Parent) : QPushButton(Parent), TControl(*this, Parent)
{
    // Registers the built-in glyphs before SetKind can load one by its ":/" path.
    InitWidgetResources();
    resize(DefaultWidth, DefaultHeight);
    // Enter on the focused button presses it, as on the native one.
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, &TBitBtn::Click);
}

void TBitBtn::SetDefault(bool Value)
{
    // Kept apart from Qt's own flag, which changes with the focus; focusOutEvent restores it from
    // here.
    FDefault = Value;
    setDefault(Value);
}

void TBitBtn::SetGlyph(const QImage& Picture)
{
    FGlyphStrip = Picture;
    UpdateGlyphs();
}

void TBitBtn::SetGlyphName(const QString& Value)
{
    FGlyphName = Value;
    SetGlyph(QImage(Value));
}

void TBitBtn::SetNumGlyphs(int Value)
{
    Value = std::clamp(Value, 1, MaxGlyphs);
    if (Value == FNumGlyphs)
        return;
    FNumGlyphs = Value;
    UpdateGlyphs();
}

void TBitBtn::SetKind(TBitBtnKind Value)
{
    if (Value == FKind)
        return;
    FKind = Value;
    // Going back to bkCustom keeps the caption, glyph and modal result that bkCancel set.
    if (FKind != bkCancel)
        return;
    setText(QStringLiteral("ｷｬﾝｾﾙ"));
    Cancel = true;
    ModalResult = mrCancel;
    // Set directly, not by SetNumGlyphs, so the old strip isn't split by the new count;
    // SetGlyphName below rebuilds the icon once.
    FNumGlyphs = CancelGlyphs;
    SetGlyphName(QStringLiteral(":/glyphs/Cancel.bmp"));
}

void TBitBtn::Click()
{
    // In a window that isn't a TForm only the handler runs.
    if (auto* form = dynamic_cast<TForm*>(window()))
        form->SetModalResult(ModalResult);
    FireEvent(OnClick, this);
}

void TBitBtn::focusOutEvent(QFocusEvent* Event)
{
    QPushButton::focusOutEvent(Event);
    // Outside a QDialog Qt drops the default look of a button that loses the focus.
    setDefault(FDefault);
}

void TBitBtn::UpdateGlyphs()
{
    const TGlyphImages glyphs = SplitGlyphStrip(FGlyphStrip, FNumGlyphs);
    if (glyphs.Normal.isNull()) {
        setIcon(QIcon());
        return;
    }
    QIcon icon(glyphs.Normal);
    if (!glyphs.Disabled.isNull())
        icon.addPixmap(glyphs.Disabled, QIcon::Disabled);
    setIcon(icon);
    setIconSize(glyphs.Normal.size());
}
