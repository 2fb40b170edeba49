/*
 * A group box whose painting goes to PaintGroupFrame instead of QGroupBox's own.
 */
#include "GroupBox.h"

#include "GroupFrame.h"

TGroupBox::TGroupBox(QWidget* Parent) : QGroupBox(Parent), TControl(*this, Parent) {}

void TGroupBox::paintEvent(QPaintEvent*)
{
    PaintGroupFrame(*this);
}
