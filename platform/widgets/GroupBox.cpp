#include "GroupBox.h"

TGroupBox::TGroupBox(QWidget* Parent) : QGroupBox(Parent), TControl(*this, Parent) {}
