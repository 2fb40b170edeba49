#include "Form.h"

#include "Application.h"
#include "BitBtn.h"
#include "EventGuard.h"
#include "MainMenu.h"
#include "X11Frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace {

constexpr double DesignPixelsPerInch = 96.0;
constexpr double PointsPerInch = 72.0;

// Qt places windows in its own scaled pixels: each screen keeps its top-left corner and
// scales from there by its device pixel ratio. Screen pixels are the device's own.
QRect ScreenPixels(const QScreen& Screen)
{
    const QRect Scaled = Screen.geometry();
    return QRect(Scaled.topLeft(), Scaled.size() * Screen.devicePixelRatio());
}

QPoint ToScreenPixels(QPoint Scaled)
{
    const QScreen* Screen = QGuiApplication::screenAt(Scaled);
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return Scaled;
    const QPoint Origin = Screen->geometry().topLeft();
    return Origin + (Scaled - Origin) * Screen->devicePixelRatio();
}

QPoint FromScreenPixels(QPoint Pixels)
{
    const QScreen* Screen = QGuiApplication::primaryScreen();
    for (const QScreen* Each : QGuiApplication::screens()) {
        if (ScreenPixels(*Each).contains(Pixels))
            Screen = Each;
    }
    if (!Screen)
        return Pixels;
    const QPoint Origin = Screen->geometry().topLeft();
    return Origin + (Pixels - Origin) / Screen->devicePixelRatio();
}

bool MarksKey(const QString& Caption, const QKeySequence& Key)
{
    return !Caption.isEmpty() && QKeySequence::mnemonic(Caption) == Key;
}

bool CanTakeFocus(const QWidget& Widget, const QWidget& Window)
{
    return Widget.isEnabled() && Widget.isVisibleTo(&Window) && Widget.focusPolicy() != Qt::NoFocus;
}

// The first control that can take the focus in Container's tab chain.
QWidget* FirstFocusable(const QWidget& Container, const QWidget& Window)
{
    for (QWidget* Child : Container.findChildren<QWidget*>()) {
        if (CanTakeFocus(*Child, Window) && (Child->focusPolicy() & Qt::TabFocus))
            return Child;
    }
    return nullptr;
}

// Does what Key does to Widget when Widget's caption marks it and it can take the focus, as
// the native controls do: a button takes the focus and is clicked, a label gives the focus to
// its partner, a group box to its first control.
bool Accelerate(QWidget& Widget, const QWidget& Window, const QKeySequence& Key)
{
    if (auto* Button = qobject_cast<QAbstractButton*>(&Widget)) {
        if (!MarksKey(Button->text(), Key) || !CanTakeFocus(*Button, Window))
            return false;
        Button->setFocus(Qt::ShortcutFocusReason);
        Button->click();
        return true;
    }
    QWidget* Target = nullptr;
    if (auto* Label = qobject_cast<QLabel*>(&Widget); Label && MarksKey(Label->text(), Key))
        Target = Label->buddy();
    else if (auto* Group = qobject_cast<QGroupBox*>(&Widget); Group && MarksKey(Group->title(), Key))
        Target = FirstFocusable(*Group, Window);
    if (!Target || !CanTakeFocus(*Target, Window))
        return false;
    Target->setFocus(Qt::ShortcutFocusReason);
    return true;
}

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

void TForm::SetDialogFrame()
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
}

QPoint TForm::FramePosition() const
{
    // pos() is the frame's corner, once shown and before (as the position asked for).
    return X11FramePosition(*this).value_or(ToScreenPixels(pos()));
}

void TForm::SetFramePosition(QPoint Screen)
{
    move(FromScreenPixels(Screen));
}

bool TForm::TitleBarOnScreen(int ALeft, int ATop) const
{
    // Until the window manager has framed the window, the style's title bar height stands in.
    const QWindow* Window = windowHandle();
    int BarHeight = Window ? Window->frameMargins().top() : 0;
    if (BarHeight <= 0)
        BarHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int BarWidth = std::max(frameGeometry().width(), sizeHint().width());
    for (const QScreen* Screen : QGuiApplication::screens()) {
        const QRect Bar(QPoint(ALeft, ATop), QSize(BarWidth, BarHeight) * Screen->devicePixelRatio());
        if (Bar.intersects(ScreenPixels(*Screen)))
            return true;
    }
    return false;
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

int TForm::ShowModal()
{
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    // The window manager keeps the form over its owner's window and centred on it if asked.
    if (auto* owner = dynamic_cast<QWidget*>(Owner()); owner && owner->windowHandle()) {
        // The window is made here, so its fixed size must be settled first.
        ensurePolished();
        if (layout())
            layout()->activate();
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    show();
    activateWindow();
    QEventLoop loop;
    FModalLoop = &loop;
    FEndedByMainForm = false;
    // A result that OnCloseQuery turns down keeps the form open.
    while (true) {
        loop.exec(QEventLoop::DialogExec);
        if (FEndedByMainForm || CloseQuery())
            break;
        FModalResult = mrNone;
    }
    FModalLoop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return FModalResult;
}

void TForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value != mrNone && FModalLoop)
        FModalLoop->exit();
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

bool TForm::event(QEvent* Event)
{
    // Sent before Qt looks the key up among the shortcuts; accepted, it is no shortcut.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto& Key = static_cast<QKeyEvent&>(*Event);
        if (Key.modifiers() == Qt::AltModifier && TakeAccelerator(QKeySequence(Key.keyCombination()))) {
            Key.accept();
            return true;
        }
    }
    return QMainWindow::event(Event);
}

bool TForm::TakeAccelerator(const QKeySequence& Key)
{
    const TMainMenu* Bar = Menu();
    if (!Bar)
        return false;
    const QList<QAction*> Items = Bar->actions();
    if (std::none_of(Items.begin(), Items.end(), [&](const QAction* Item) { return MarksKey(Item->text(), Key); }))
        return false;
    for (QWidget* Control : findChildren<QWidget*>()) {
        if (Control != Bar && !Bar->isAncestorOf(Control) && Accelerate(*Control, *this, Key))
            return true;
    }
    return false;
}

void TForm::setVisible(bool Visible)
{
    // Qt asks the window manager to put the frame where move() said only as long as the window
    // keeps the size it was made with; a layout settled after that places the client area there.
    if (Visible && !testAttribute(Qt::WA_WState_Created)) {
        ensurePolished();
        if (layout())
            layout()->activate();
    }
    QMainWindow::setVisible(Visible);
}

void TForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // A window the user restores from the taskbar is not being shown anew.
    if (Event->spontaneous())
        return;
    if (Position == poScreenCenter)
        CentreOnScreen();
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
    if (FModalLoop) {
        // The modal loop closes the form, after asking OnCloseQuery.
        Event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (Application && Application->MainForm() == this)
        EndModalForms();
}

// The main form has closed, which ends the program: forms shown modally over it end with
// mrCancel and every running loop returns, a file chooser's over them too. Qt's own quit would
// ask each window to close first, which a modal form refuses.
void TForm::EndModalForms()
{
    bool Ended = false;
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        auto* Form = dynamic_cast<TForm*>(Window);
        if (!Form || !Form->FModalLoop)
            continue;
        Form->FEndedByMainForm = true;
        Form->FModalResult = mrCancel;
        Ended = true;
    }
    if (Ended)
        QCoreApplication::exit(0);
}

void TForm::keyPressEvent(QKeyEvent* Event)
{
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    TBitBtn* button = nullptr;
    if (plain && enter)
        button = FindButton(false);
    else if (plain && Event->key() == Qt::Key_Escape)
        button = FindButton(true);
    if (!button) {
        QMainWindow::keyPressEvent(Event);
        return;
    }
    button->click();
}

TBitBtn* TForm::FindButton(bool Cancel) const
{
    for (TBitBtn* button : findChildren<TBitBtn*>()) {
        const bool wanted = Cancel ? button->Cancel : button->Default();
        if (wanted && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void TForm::CentreOnScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    const QRect frame = frameGeometry();
    move(available.left() + (available.width() - frame.width()) / 2,
         available.top() + (available.height() - frame.height()) / 2);
}
