#include "X11Frame.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef CADENTIX_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

#ifdef CADENTIX_XCB
namespace {

template <class TReply>
std::unique_ptr<TReply, decltype(&std::free)> Owned(TReply* Reply)
{
    return {Reply, &std::free};
}

} // namespace
#endif

std::optional<QPoint> X11FramePosition([[maybe_unused]] const QWidget& Window)
{
#ifdef CADENTIX_XCB
    // Other platforms (offscreen, say) may answer for the interface without an X connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* const Connection = X11 ? X11->connection() : nullptr;
    if (!Connection || !Window.isVisible() || !Window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    // The frame is the window's ancestor just below the root (the window itself without a
    // window manager).
    auto Frame = static_cast<xcb_window_t>(Window.winId());
    for (;;) {
        const auto Tree = Owned(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Frame), nullptr));
        if (!Tree)
            return std::nullopt;
        if (Tree->parent == Tree->root || Tree->parent == XCB_WINDOW_NONE)
            break;
        Frame = Tree->parent;
    }
    const auto Geometry = Owned(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Frame), nullptr));
    if (!Geometry)
        return std::nullopt;
    return QPoint(Geometry->x, Geometry->y);
#else
    return std::nullopt;
#endif
}
