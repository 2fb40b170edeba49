/*
 * FItemIndex is the record of the selection, and the buttons are made to follow it. A user's
 * toggle reaches SetItemIndex through the lambda in SetItems; the index is stored, ShowItemIndex
 * updates buttons and tab stop, and Click runs last. FUpdating keeps the toggles that
 * ShowItemIndex causes from coming back as selections.
 */
#include "RadioGroup.h"

#include "EventGuard.h"
#include "GroupFrame.h"
#include "RadioItemStyle.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(QWidget* Parent)
    : QGroupBox(Parent), TControl(*this, Parent), FGroup(new QButtonGroup(this)), FItemStyle(new TRadioItemStyle)
{
    // QWidget::setStyle takes no ownership, so the group must own the style its buttons share.
    FItemStyle->setParent(this);
}

void TRadioGroup::SetItems(const QStringList& Value)
{
    for (QRadioButton* button : FButtons)
        delete button;
    FButtons.clear();
    FItems = Value;
    for (int i = 0; i < FItems.size(); ++i) {
        auto* button = new QRadioButton(FItems[i], this);
        button->setStyle(FItemStyle);
        FGroup->addButton(button, i);
        connect(button, &QRadioButton::toggled, this, [this, i](bool On) {
            if (On && !FUpdating)
                SetItemIndex(i);
        });
        button->show();
        FButtons.push_back(button);
    }
    // An index past the new end moves to the last item: 2 becomes 1 when two items remain, and -1
    // when none do. Click does not run for this.
    FItemIndex = std::min(FItemIndex, static_cast<int>(FButtons.size()) - 1);
    ShowItemIndex();
    ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int Value)
{
    // Without buttons the range is just -1, so an index assigned before the items is lost. With
    // three items, 7 becomes 2.
    Value = std::clamp(Value, -1, static_cast<int>(FButtons.size()) - 1);
    if (Value == FItemIndex)
        return;
    FItemIndex = Value;
    ShowItemIndex();
    if (FItemIndex >= 0)
        Click();
}

QRadioButton* TRadioGroup::Button(int Index) const
{
    // An index outside the list, -1 included, makes at() throw std::out_of_range.
    return FButtons.at(static_cast<std::size_t>(Index));
}

void TRadioGroup::Click()
{
    FireEvent(OnClick, this);
}

void TRadioGroup::paintEvent(QPaintEvent*)
{
    PaintGroupFrame(*this);
}

void TRadioGroup::resizeEvent(QResizeEvent* Event)
{
    QGroupBox::resizeEvent(Event);
    ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* Event)
{
    QGroupBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        ArrangeButtons();
}

void TRadioGroup::ArrangeButtons()
{
    // The native group's layout: the items share the height below the caption line
    // evenly, the remainder split above and below them.
    if (FButtons.empty())
        return;
    const int count = static_cast<int>(FButtons.size());
    const int textHeight = fontMetrics().height();
    // With height 107, text height 15 and four items, room is 87, each row gets 21 and 3 pixels
    // remain; one of them goes above, so the rows start at 17, 38, 59 and 80.
    const int room = height() - textHeight - 5;
    const int buttonHeight = room / count;
    const int topMargin = textHeight + 1 + (room % count) / 2;
    const int buttonWidth = width() - 10;
    FItemStyle->SetLimit(buttonHeight - 1);
    for (int i = 0; i < count; ++i)
        FButtons[static_cast<std::size_t>(i)]->setGeometry(8, topMargin + i * buttonHeight, buttonWidth, buttonHeight);
}

void TRadioGroup::ShowItemIndex()
{
    FUpdating = true;
    if (FItemIndex >= 0) {
        FButtons[static_cast<std::size_t>(FItemIndex)]->setChecked(true);
    } else if (QAbstractButton* checked = FGroup->checkedButton()) {
        // An exclusive group never lets its last checked button go.
        FGroup->setExclusive(false);
        checked->setChecked(false);
        FGroup->setExclusive(true);
    }
    FUpdating = false;
    // One tab stop for the whole group, on the checked item (the first while none is), as the
    // native group has; the arrow keys move between the items.
    const std::size_t TabItem = FItemIndex >= 0 ? static_cast<std::size_t>(FItemIndex) : 0;
    for (std::size_t i = 0; i < FButtons.size(); ++i)
        FButtons[i]->setFocusPolicy(i == TabItem ? Qt::StrongFocus : Qt::ClickFocus);
}
