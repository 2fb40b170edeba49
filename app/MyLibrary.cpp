#include "MyLibrary.h"

#include <QWidget>

void SetPanelEnabled(QWidget& Container, bool Value)
{
    for (QWidget* child : Container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(Value);
}
