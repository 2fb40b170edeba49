/*
 * Enables or disables a container's direct children, going through the TControl wrapper where a
 * child has one.
 */
#include "MyLibrary.h"

#include "Control.h"

#include <QWidget>

void SetPanelEnabled(QWidget& Container, bool Value)
{
    for (QWidget* child : Container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (TControl* Control = ControlOf(child))
            Control->SetEnabled(Value);
        else
            child->setEnabled(Value);
    }
}
