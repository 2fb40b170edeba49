/*
 * Starts an X server and a window manager as child processes, then lets tests type keys and locate
 * window frames there. The server must come first: it reports its display number through a pipe,
 * and StartServer puts that into DISPLAY, which the window manager, xdotool and the xcb
 * connections here all read. When a step fails, the reason is left in FWhyNot and the children
 * already started are stopped.
 */
#include "X11Session.h"

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int StartTimeoutMs = 20000;

// The child ends with this process, whenever and however that ends: stopped before the
// program's own X connection closes, the server would take Qt down with it.
pid_t Spawn(const std::vector<std::string>& Arguments)
{
    // Argv borrows the characters of Arguments and needs the closing null pointer that execvp
    // looks for.
    std::vector<char*> Argv;
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    const pid_t Parent = getpid();
    const pid_t Child = fork();
    if (Child != 0)
        return Child;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died between fork and prctl, in which case no signal would ever come; a
    // changed parent id reveals that.
    if (getppid() != Parent)
        _exit(1);
    const int Quiet = open("/dev/null", O_WRONLY);
    dup2(Quiet, STDOUT_FILENO);
    dup2(Quiet, STDERR_FILENO);
    execvp(Argv[0], Argv.data());
    // Reached only if execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
}

void Stop(pid_t& Child)
{
    if (Child <= 0)
        return;
    kill(Child, SIGTERM);
    // Reaps the child so that no zombie remains; setting the id to -1 then makes a second Stop do
    // nothing.
    waitpid(Child, nullptr, 0);
    Child = -1;
}

using TConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

TConnection Connect()
{
    // xcb_connect returns an object even when it fails, so the error has to be asked for. Callers
    // get an empty pointer instead.
    TConnection Connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(Connection.get()))
        Connection.reset();
    return Connection;
}

// xcb allocates replies with malloc and leaves freeing them to the caller; a null reply is fine
// here.
template <class TReply>
std::unique_ptr<TReply, decltype(&std::free)> Owned(TReply* Reply)
{
    return {Reply, &std::free};
}

// Whether a window manager announces itself on the root window (EWMH).
bool WindowManagerRunning()
{
    const TConnection Connection = Connect();
    if (!Connection)
        return false;
    const char Name[] = "_NET_SUPPORTING_WM_CHECK";
    // The argument 1 means "only if it exists": the atom isn't created by asking, and
    // XCB_ATOM_NONE shows that no client has used the name yet.
    const auto Atom = Owned(xcb_intern_atom_reply(Connection.get(),
        xcb_intern_atom(Connection.get(), 1, sizeof Name - 1, Name), nullptr));
    if (!Atom || Atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Connection.get())).data->root;
    const auto Property = Owned(xcb_get_property_reply(Connection.get(),
        xcb_get_property(Connection.get(), 0, Root, Atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return Property && xcb_get_property_value_length(Property.get()) > 0;
}

} // namespace

TX11Session::TX11Session()
{
    for (const char* Program : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(Program).isEmpty()) {
            FWhyNot = std::string(Program) + " is not installed (scripts/debian-packages.txt lists it)";
            return;
        }
    }
    if (StartServer() && StartWindowManager())
        return;
    // The window manager goes first, while the server it is connected to still runs.
    Stop(FWindowManager);
    Stop(FServer);
}

// The server and the window manager end with the process (see Spawn).
TX11Session::~TX11Session() = default;

bool TX11Session::StartServer()
{
    int Pipe[2];
    if (pipe(Pipe) != 0) {
        FWhyNot = "no pipe for Xvfb's display number";
        return false;
    }
    FServer = Spawn({"Xvfb", "-displayfd", std::to_string(Pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten",
        "tcp", "-noreset"});
    // With the parent's copy of the write end closed, a server that exits early gives end of file,
    // and the loop below stops at once instead of waiting for the timeout.
    close(Pipe[1]);
    std::string Number;
    pollfd Wait {Pipe[0], POLLIN, 0};
    char Byte = 0;
    // Reads byte by byte up to the newline, so "99\n" becomes display ":99". The timeout applies
    // to each byte, not to the whole number.
    while (FServer > 0 && poll(&Wait, 1, StartTimeoutMs) == 1 && read(Pipe[0], &Byte, 1) == 1 && Byte != '\n')
        Number += Byte;
    close(Pipe[0]);
    if (Number.empty()) {
        FWhyNot = "Xvfb did not start";
        return false;
    }
    setenv("DISPLAY", (":" + Number).c_str(), 1);
    return true;
}

bool TX11Session::StartWindowManager()
{
    // openbox runs its start-up command once it manages windows; its EWMH check window comes
    // earlier, while a window mapped then would be left unframed and unfocused.
    const std::string Ready = "/tmp/cadentix-openbox-ready." + std::to_string(getpid());
    // A marker left by an earlier process with the same id would otherwise count as ready.
    std::remove(Ready.c_str());
    FWindowManager = Spawn({"openbox", "--sm-disable", "--startup", "touch " + Ready});
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
    while (FWindowManager > 0 && std::chrono::steady_clock::now() < Deadline) {
        if (access(Ready.c_str(), F_OK) == 0 && WindowManagerRunning()) {
            std::remove(Ready.c_str());
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FWhyNot = "openbox did not start";
    return false;
}

QPoint TX11Session::FramePosition(unsigned long Window)
{
    const TConnection Connection = Connect();
    if (!Connection)
        return {};
    // The frame is the window's ancestor just below the root.
    xcb_window_t Frame = static_cast<xcb_window_t>(Window);
    // Climbs from the client window through any wrapper windows until the parent is the root. A
    // window that was never reparented is its own frame.
    for (;;) {
        const auto Tree = Owned(xcb_query_tree_reply(Connection.get(), xcb_query_tree(Connection.get(), Frame), nullptr));
        if (!Tree || Tree->parent == Tree->root || Tree->parent == XCB_WINDOW_NONE)
            break;
        Frame = Tree->parent;
    }
    const auto Geometry = Owned(xcb_get_geometry_reply(Connection.get(), xcb_get_geometry(Connection.get(), Frame), nullptr));
    // X gives a position relative to the parent, here the root, so these are screen pixels. A
    // failed query yields (0, 0), the same as a frame in the corner.
    return Geometry ? QPoint(Geometry->x, Geometry->y) : QPoint();
}

void TX11Session::Type(const QString& Keys)
{
    // Returns when xdotool has exited, which may be before the application has handled the keys,
    // so callers wait for the effect themselves.
    QProcess::execute("xdotool", {"key", Keys});
}
