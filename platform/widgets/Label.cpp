#include "Label.h"

#include <QEvent>

TLabel::TLabel(QWidget* Parent) : QLabel(Parent), TControl(*this, Parent)
{
    // The native label draws its text from the top-left corner.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& Value)
{
    setText(Value);
    AdjustSize();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustSize();
}

bool TLabel::event(QEvent* Event)
{
    const bool handled = QLabel::event(Event);
    if (Event->type() == QEvent::Polish || Event->type() == QEvent::FontChange)
        AdjustSize();
    return handled;
}

void TLabel::AdjustSize()
{
    if (FAutoSize)
        resize(sizeHint());
}
