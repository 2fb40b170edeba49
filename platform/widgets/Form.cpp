#include "Form.h"

#include "EventGuard.h"
#include "MainMenu.h"

#include <QCloseEvent>
#include <QLayout>
#include <QShowEvent>

namespace {

constexpr double DesignPixelsPerInch = 96.0;
constexpr double PointsPerInch = 72.0;

} // namespace

TForm::TForm(TComponent* AOwner) : QMainWindow(nullptr), TComponent(AOwner) {}

int TForm::ClientWidth() const
{
    return centralWidget() ? centralWidget()->width() : width();
}

int TForm::ClientHeight() const
{
    return centralWidget() ? centralWidget()->height() : height();
}

void TForm::SetFixedClientSize(int Width, int Height)
{
    if (centralWidget())
        centralWidget()->setFixedSize(Width, Height);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm::SetBorderIcons(unsigned Icons)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Icons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Icons & biMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (Icons & biMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

TMainMenu* TForm::Menu() const
{
    return dynamic_cast<TMainMenu*>(menuWidget());
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (!OnCloseQuery)
        return canClose;
    if (!RunGuarded([&] { OnCloseQuery(this, canClose); }))
        return false;
    return canClose;
}

void TForm::DoCreate()
{
    ComponentsLoaded();
    FireEvent(OnCreate, this);
}

void TForm::ApplyDesignFont()
{
    QFont designFont = font();
    if (designFont.pointSizeF() <= 0)
        return;
    designFont.setPixelSize(qRound(designFont.pointSizeF() * DesignPixelsPerInch / PointsPerInch));
    setFont(designFont);
}

void TForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // A window the user restores from the taskbar is not being shown anew.
    if (Event->spontaneous())
        return;
    FireEvent(OnShow, this);
    if (FShown)
        return;
    FShown = true;
    if (FCloseWhenShown)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm::closeEvent(QCloseEvent* Event)
{
    if (!FShown) {
        FCloseWhenShown = true;
        Event->ignore();
        return;
    }
    if (CloseQuery())
        Event->accept();
    else
        Event->ignore();
}
