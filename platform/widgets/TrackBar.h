#pragma once
// A slider whose change event fires only when the user moves it (mouse, wheel, keys).
// Assigning Position clamps and fires nothing. A vertical one has Min at the top. The keys
// work as on the native track bar, whichever way it stands: Left and Up move one step
// towards Min, Right and Down towards Max, Page Up and Page Down by PageSize likewise,
// Home and End to Min and Max.

#include "Control.h"

#include <QSlider>
#include <QStringList>

class TTrackBar : public QSlider, public TControl {
    Q_OBJECT
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
public:
    explicit TTrackBar(QWidget* Parent = nullptr);

    // Hides QSlider's setter (which is not virtual) so that the form description's
    // orientation also turns a vertical slider's minimum to the top.
    void setOrientation(Qt::Orientation Value);

    int Position() const { return value(); }
    void SetPosition(int Value);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int PageSize() const { return pageStep(); }
    int Frequency() const { return tickInterval(); }

    // Words for the positions from Min on, for screen readers; a position without one is
    // told as its number.
    void SetPositionTexts(const QStringList& Texts) { FPositionTexts = Texts; }
    QString PositionText() const;
    // A move that counts as the user's (from assistive technology): fires OnChange.
    void MoveAsUser(int Value);

    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ValueChanged();

    int FInputDepth = 0;
    bool FAssigning = false;
    QStringList FPositionTexts;
};
