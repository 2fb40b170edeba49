// The program entry: the application object, its title, the main window, the message loop.

#include "Application.h"
#include "CadentixMain.h"
#include "CommandLine.h"
#include "JapaneseFont.h"
#include "QuietStdio.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const NoDisplay =
    "cadentix: no graphical display to open the window on (DISPLAY or WAYLAND_DISPLAY is unset or "
    "cannot be reached); start it from a desktop session, or run a virtual one: Xvfb :1 & DISPLAY=:1 cadentix\n";

bool IsSet(const char* Name)
{
    const char* value = std::getenv(Name);
    return value && *value;
}

// Qt ends the program with a fatal message when it cannot reach a display; that one gets
// our own line instead, and the platform plugin's own complaints are held back meanwhile.
void StartupMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    if (Type == QtFatalMsg) {
        std::fputs(NoDisplay, stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (Context.category && std::strncmp(Context.category, "qt.qpa", 6) == 0)
        return;
    SayOnStandardError(Message.toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    AnswerCommandLine(argc, argv);
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        std::fputs(NoDisplay, stderr);
        return EXIT_FAILURE;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    TApplication application(argc, argv);
    qInstallMessageHandler(previous);

    QGuiApplication::setDesktopFileName(QStringLiteral("cadentix"));
    Application->SetTitle(QStringLiteral("Cadentix for Windows"));
    InstallJapaneseFontSubstitutes();
    Application->CreateForm(CadentixMainForm);
    return Application->Run();
}
