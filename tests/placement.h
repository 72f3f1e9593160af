// SPDX-License-Identifier: MIT
// Where a top-level window is on the screen, for tests that run on a real window system.
#pragma once

#include "platform/x11window.h"
#include "support/xtools.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QtTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace morvelt::test {

// The tests read the geometry from the X server themselves, apart from the program's own
// reading of it, so that a fault in the program's conversion shows as a misplaced window rather
// than being repeated in what the test expects.
namespace server {

struct Free {
    void operator()(void* reply) const { std::free(reply); }
};

inline xcb_connection_t* connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Device pixels to the widgets' device-independent ones, as Qt rounds them.
inline int logical(int devicePixels, const QWidget& window)
{
    return qRound(devicePixels / window.devicePixelRatioF());
}

// The client area's top-left relative to the root window.
inline std::optional<QPoint> clientOrigin(QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t w = xcb_window_t(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, Free> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(logical(reply->dst_x, window), logical(reply->dst_y, window));
}

// _NET_FRAME_EXTENTS as the window manager wrote it: left, right, top, bottom.
inline std::optional<QMargins> frameExtents(QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, xcb_window_t(window.winId()), atom(c, "_NET_FRAME_EXTENTS"),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(logical(int(v[0]), window), logical(int(v[2]), window),
                    logical(int(v[1]), window), logical(int(v[3]), window));
}

} // namespace server

// Where the window's client area is on the screen, as the X server has it now; empty off X.
inline std::optional<QPoint> clientOnScreen(QWidget& window)
{
    return server::clientOrigin(window);
}

// Where the window's outer frame is on the screen, as the X server and the window manager have
// it once the window is framed; with no window manager the client area is the whole window. Off
// X, Qt's own idea.
inline QRect outerOnScreen(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window, 30'000))
        return {};
    if (!clientOnScreen(window))
        return window.frameGeometry();
    std::optional<QMargins> frame;
    if (qEnvironmentVariableIsSet("MORVELT_TEST_WM")
        && !QTest::qWaitFor([&] { return (frame = server::frameExtents(window)).has_value(); },
                            30'000))
        return {}; // never framed
    return QRect(*clientOnScreen(window), window.size()).marginsAdded(frame.value_or(QMargins()));
}

// Centred on the primary screen by whole-number division, as the windows place themselves.
inline QPoint centredTopLeft(const QRect& outer)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {screen.width() / 2 - outer.width() / 2, screen.height() / 2 - outer.height() / 2};
}

// Whether the window's outer frame sits in the middle of the primary screen; `outer` tells where
// it is.
inline bool centredOnScreen(QWidget& window, QRect& outer)
{
    outer = outerOnScreen(window);
    return outer.isValid() && outer.topLeft() == centredTopLeft(outer);
}

inline QByteArray describe(const QRect& r)
{
    return QStringLiteral("%1 x %2 at (%3, %4)")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toLatin1();
}

// Whether the window manager has put the window away as an icon (its WM_STATE says so).
inline bool iconicOnServer(QWidget& window)
{
    return xtools::run(QStringLiteral("xprop"),
                       {"-id", QString::number(window.winId()), "WM_STATE"})
        .contains(QLatin1String("window state: Iconic"));
}

// Whether the window is mapped on the X server, and all its ancestors too: on the screen.
inline bool viewableOnServer(QWidget& window)
{
    return xtools::run(QStringLiteral("xwininfo"), {"-id", QString::number(window.winId())})
        .contains(QLatin1String("Map State: IsViewable"));
}

// Whether Qt has the window's client area where the X server has it: the window manager's last
// move of the window has reached the program. Off X, Qt's own idea is all there is.
inline bool placementSettled(QWidget& window)
{
    const std::optional<QPoint> origin = clientOnScreen(window);
    return !origin || (window.geometry().topLeft() - *origin).manhattanLength() <= 1;
}

// Whether the hidden window is off the screen and, where a window manager framed it, given back
// to the root window: the window manager has let it go. Off X, whether Qt has hidden it.
inline bool releasedOnServer(QWidget& window)
{
    if (!clientOnScreen(window))
        return !window.isVisible();
    const QString info = xtools::run(QStringLiteral("xwininfo"),
                                     {"-id", QString::number(window.winId()), "-tree", "-stats"});
    return info.contains(QLatin1String("Map State: IsUnMapped"))
           && info.contains(
               QRegularExpression(QStringLiteral("Parent window id: \\S+ \\(the root window\\)")));
}

// Activates the window as a taskbar does, through the window manager; it comes back from an
// icon. False if that failed.
inline bool activateFromOutside(QWidget& window)
{
    return !xtools::run(QStringLiteral("xdotool"),
                        {"windowactivate", "--sync", QString::number(window.winId())})
                .isNull();
}

// Waits until the window manager has handled everything this program has asked of the X server
// so far, 30 s at most: it answers a request for the frame extents of a window of the program's
// own after them. Reads the X server only, so Qt handles no events meanwhile.
inline bool windowManagerCaughtUp()
{
    xcb_connection_t* c = server::connection();
    if (!c || !qEnvironmentVariableIsSet("MORVELT_TEST_WM"))
        return true;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t probe = xcb_generate_id(c); // never mapped, so never managed
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = server::atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    const xcb_atom_t extents = server::atom(c, "_NET_FRAME_EXTENTS");
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    while (!answered && !waited.hasExpired(30'000)) {
        std::unique_ptr<xcb_get_property_reply_t, server::Free> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        answered = reply && reply->type != XCB_ATOM_NONE;
        if (!answered)
            QThread::msleep(1);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answered;
}

// Under a window manager, has each top-level window of the program wait before it goes until
// the window manager has caught up with it (windowManagerCaughtUp). metacity 3.46 ends on an X
// error when a window goes before it has read the window's _NET_WM_USER_TIME_WINDOW, since it
// then selects events on the window named there outside an error trap. Qt sets it at a window's
// first activation, which for the first windows of a process comes once they are mapped, while
// metacity may still have it queued. Called once, from initTestCase.
inline void keepWindowManagerAbreast()
{
    class Abreast : public QObject {
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::PlatformSurface
                || static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                       != QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                return false;
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isTopLevel() && !windowManagerCaughtUp())
                qWarning("the window manager did not catch up within 30 s");
            return false;
        }
    };
    if (qEnvironmentVariableIsSet("MORVELT_TEST_WM"))
        qApp->installEventFilter(new Abreast(qApp));
}

} // namespace morvelt::test
