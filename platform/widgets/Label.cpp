#include "Label.h"

#include <QEvent>

TLabel::TLabel(QWidget* Parent) : QLabel(Parent), TControl(*this, Parent)
{
    // The native label draws its text from the top-left corner.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool TLabel::event(QEvent* Event)
{
    const bool handled = QLabel::event(Event);
    if (Event->type() == QEvent::Polish || Event->type() == QEvent::FontChange)
        resize(sizeHint());
    return handled;
}
