#pragma once
// A framed group of radio buttons made from a list of item captions, one column, laid
// out as the native group does. ItemIndex selects an item (-1: none). The group is one tab
// stop, which enters it at the checked item.

#include "Control.h"

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;
class TRadioItemStyle;

class TRadioGroup : public QGroupBox, public TControl {
    Q_OBJECT
    // The form description sets the items and the selection by these names.
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TRadioGroup(QWidget* Parent = nullptr);

    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& Value);

    int ItemIndex() const { return FItemIndex; }
    // Clamps to -1..count-1. A change to an item checks it and fires OnClick; a change to
    // -1 only clears the selection.
    void SetItemIndex(int Value);

    // The button that stands for item Index (the group creates and frees them).
    QRadioButton* Button(int Index) const;

    TNotifyEvent OnClick;

protected:
    virtual void Click();
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void ArrangeButtons();
    void ShowItemIndex();

    QStringList FItems;
    std::vector<QRadioButton*> FButtons;
    QButtonGroup* FGroup;
    TRadioItemStyle* FItemStyle;
    int FItemIndex = -1;
    bool FUpdating = false;
};
