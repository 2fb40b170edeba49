#include "Label.h"

TLabel::TLabel(QWidget* Parent) : QLabel(Parent), TControl(*this, Parent)
{
    // The native label draws its text from the top-left corner.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
