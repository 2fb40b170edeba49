#pragma once
// A top-level window built from a form description: it owns its components, runs its
// creation, show and close-query events, and keeps the size and border it is given.

#include "Component.h"

#include <QMainWindow>

#include <functional>

class QEventLoop;
class TBitBtn;
class TMainMenu;

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A modal form's result: none yet (the form stays open), OK, cancelled.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

enum TPosition : unsigned char { poDesigned, poScreenCenter };

enum TBorderIcon : unsigned {
    biSystemMenu = 1,
    biMinimize = 2,
    biMaximize = 4,
};

class TForm : public QMainWindow, public TComponent {
    Q_OBJECT
public:
    explicit TForm(TComponent* AOwner);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }

    // The top-left corner of the window's outer frame, in screen pixels (whatever Qt's scaling);
    // it may lie off the screen. Set before the window is first shown, it is where the window
    // manager puts the frame.
    int Left() const { return FramePosition().x(); }
    int Top() const { return FramePosition().y(); }
    void SetLeft(int Value) { SetFramePosition(QPoint(Value, Top())); }
    void SetTop(int Value) { SetFramePosition(QPoint(Left(), Value)); }

    // Whether some of the title bar would be on a screen with the frame's corner at Left, Top.
    bool TitleBarOnScreen(int ALeft, int ATop) const;

    int ClientWidth() const;
    int ClientHeight() const;

    // A fixed-size window whose client area (below the menu bar) is Width x Height.
    void SetFixedClientSize(int Width, int Height);
    void SetBorderIcons(unsigned Icons);
    // The frame of a dialog: a title with a close box only.
    void SetDialogFrame();

    // poScreenCenter centres the window on its screen each time it is shown.
    TPosition Position = poDesigned;

    TMainMenu* Menu() const;

    void Show() { show(); }

    // Shows the form over all the program's other windows and returns once it has closed,
    // with its ModalResult. The close box closes it with mrCancel.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // Anything but mrNone closes a modal form (once OnCloseQuery agrees).
    void SetModalResult(int Value);

    // Asks OnCloseQuery; false keeps the window open (also when the handler failed).
    bool CloseQuery();

    // Whether the window has been shown at least once.
    bool HasBeenShown() const { return FShown; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;

protected:
    // A derived form calls this at the end of its constructor, once the description is
    // loaded and the handlers are assigned: its components' Loaded run, then OnCreate. An
    // error in OnCreate is shown and creation goes on.
    void DoCreate();

    // The description gives the font in points at 96 dots per inch; it is applied as that
    // many pixels, which Qt then scales with the screen.
    void ApplyDesignFont();

    // Alt and a letter that both a control's caption and a menu bar item mark: the control
    // takes it when it can take the focus, as on the native platform, where the form offers
    // the key to its controls before the menu bar; Qt would otherwise cycle between the two.
    bool event(QEvent* Event) override;
    void setVisible(bool Visible) override;
    void showEvent(QShowEvent* Event) override;
    // A close asked for before the window was first shown waits until it is, and is then
    // carried out: a window that was never on the screen is neither saved nor closed.
    void closeEvent(QCloseEvent* Event) override;
    // Enter and Esc that the focused control leaves to the form press its default and its
    // cancel button.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool TakeAccelerator(const QKeySequence& Key);
    QPoint FramePosition() const;
    void SetFramePosition(QPoint Screen);
    TBitBtn* FindButton(bool Cancel) const;
    void CentreOnScreen();
    static void EndModalForms();

    bool FShown = false;
    bool FCloseWhenShown = false;
    int FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    // Set when the main form closed under this modal form: it ends without asking.
    bool FEndedByMainForm = false;
};
