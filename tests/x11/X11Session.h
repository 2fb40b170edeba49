#pragma once
// A private X server with a window manager for the tests that need what users meet: window
// frames, a title bar, real keyboard input. Xvfb picks a free display number itself, so test
// programs that ctest runs side by side never share one; openbox manages its windows.

#include <QPoint>
#include <QString>

#include <sys/types.h>

#include <string>

class TX11Session {
public:
    // Starts Xvfb and openbox and points DISPLAY at them; Unavailable() says why not.
    TX11Session();
    ~TX11Session();
    TX11Session(const TX11Session&) = delete;
    TX11Session& operator=(const TX11Session&) = delete;

    bool Available() const { return FWhyNot.empty(); }
    const std::string& Unavailable() const { return FWhyNot; }

    // The session of this test program (started by its main).
    static TX11Session& Current();

    // The top-left corner of the frame the window manager put around Window (an X window id),
    // in screen pixels, as the X server has it.
    static QPoint FramePosition(unsigned long Window);

    // Types Keys as a user does, through the X server (xdotool's key names: "alt+s", "Tab").
    static void Type(const QString& Keys);

private:
    bool StartServer();
    bool StartWindowManager();

    pid_t FServer = -1;
    pid_t FWindowManager = -1;
    std::string FWhyNot;
};
