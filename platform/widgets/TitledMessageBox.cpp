#include "TitledMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>

namespace {

// The frame's icon and its minimise, maximise and close buttons, each about as wide as the
// title bar is high, and a margin either side of the title.
constexpr int TitleBarCells = 5;
constexpr int TitleBarPadding = 10;

} // namespace

TTitledMessageBox::TTitledMessageBox(Icon AIcon, const QString& Title, const QString& Text,
    StandardButtons Buttons, QWidget* Parent)
    : QMessageBox(AIcon, Title, Text, Buttons, Parent)
{
    // The box fixes its size from its layout's when shown: a spacer across the layout's whole
    // width keeps it from being narrower than the title.
    auto* Grid = qobject_cast<QGridLayout*>(layout());
    if (!Grid)
        return;
    const int Margins = Grid->contentsMargins().left() + Grid->contentsMargins().right();
    Grid->addItem(new QSpacerItem(std::max(0, TitleWidth() - Margins), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        Grid->rowCount(), 0, 1, Grid->columnCount());
}

int TTitledMessageBox::TitleWidth() const
{
    // The window manager's face is not known: the larger of the program's and of the one the
    // desktop gives title bars, bold.
    int Width = 0;
    for (QFont Face : {font(), QApplication::font("QMdiSubWindowTitleBar")}) {
        Face.setBold(true);
        const QFontMetrics Metrics(Face);
        const int BarHeight = Metrics.height() + TitleBarPadding;
        Width = std::max(Width, Metrics.horizontalAdvance(windowTitle()) + TitleBarCells * BarHeight);
    }
    return Width;
}
