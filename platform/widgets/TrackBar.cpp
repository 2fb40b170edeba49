#include "TrackBar.h"

#include "EventGuard.h"

#include <QKeyEvent>

#include <optional>

namespace {

std::optional<QAbstractSlider::SliderAction> ActionOfKey(int Key)
{
    switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp:
        return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown:
        return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home:
        return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
        return QAbstractSlider::SliderToMaximum;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

TTrackBar::TTrackBar(QWidget* Parent) : QSlider(Qt::Horizontal, Parent), TControl(*this, Parent)
{
    setSingleStep(1);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::ValueChanged);
}

void TTrackBar::SetPosition(int Value)
{
    FAssigning = true;
    setValue(Value);
    FAssigning = false;
}

QString TTrackBar::PositionText() const
{
    const int index = Position() - Min();
    return index < FPositionTexts.size() ? FPositionTexts.at(index) : QString::number(Position());
}

void TTrackBar::MoveAsUser(int Value)
{
    ++FInputDepth;
    setValue(Value);
    --FInputDepth;
}

void TTrackBar::Changed()
{
    FireEvent(OnChange, this);
}

bool TTrackBar::event(QEvent* Event)
{
    // Every move by the user arrives as an event (mouse, wheel, key, the repeat timer
    // of a held button), so a value change inside one is the user's.
    ++FInputDepth;
    const bool handled = QSlider::event(Event);
    --FInputDepth;
    return handled;
}

void TTrackBar::keyPressEvent(QKeyEvent* Event)
{
    // Keys held with Ctrl or Alt are the window's (its menu's shortcuts).
    const auto Action = ActionOfKey(Event->key());
    if (!Action || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        Event->ignore();
        return;
    }
    triggerAction(*Action);
    Event->accept();
}

void TTrackBar::ValueChanged()
{
    if (FInputDepth == 0 || FAssigning)
        return;
    Changed();
}

void TTrackBar::setOrientation(Qt::Orientation Value)
{
    QSlider::setOrientation(Value);
    // The native vertical slider has its minimum at the top and Down moves it down.
    const bool vertical = Value == Qt::Vertical;
    setInvertedAppearance(vertical);
    setInvertedControls(vertical);
}
