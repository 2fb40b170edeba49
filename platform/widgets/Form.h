#pragma once
// A top-level window built from a form description: it owns its components, runs its
// creation, show and close-query events, and keeps the size and border it is given.

#include "Component.h"

#include <QMainWindow>

#include <functional>

class TMainMenu;

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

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

    // The window's outer position on the screen; it may lie off the screen.
    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetLeft(int Value) { move(Value, y()); }
    void SetTop(int Value) { move(x(), Value); }

    int ClientWidth() const;
    int ClientHeight() const;

    // A fixed-size window whose client area (below the menu bar) is Width x Height.
    void SetFixedClientSize(int Width, int Height);
    void SetBorderIcons(unsigned Icons);

    TMainMenu* Menu() const;

    void Show() { show(); }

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

    void showEvent(QShowEvent* Event) override;
    // A close asked for before the window was first shown waits until it is, and is then
    // carried out: a window that was never on the screen is neither saved nor closed.
    void closeEvent(QCloseEvent* Event) override;

private:
    bool FShown = false;
    bool FCloseWhenShown = false;
};
