#pragma once
// A one-line edit. Like the native edit it leaves key combinations that are a menu
// shortcut of its window to the menu, also while it has the focus.

#include "Control.h"

#include <QLineEdit>

class TEdit : public QLineEdit, public TControl {
    Q_OBJECT
public:
    explicit TEdit(QWidget* Parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }

    bool ReadOnly() const { return isReadOnly(); }

protected:
    bool event(QEvent* Event) override;
};
