// SPDX-License-Identifier: MIT
// Where a top-level window is on the screen, for tests that run on a real window system.
#pragma once

#include "platform/x11window.h"
#include "xtools.h"

#include <QGuiApplication>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <optional>

namespace morvelt::test {

// Where the window's outer frame is on the screen, as the X server and the window manager have
// it once the window is framed; with no window manager the client area is the whole window. Off
// X, Qt's own idea.
inline QRect outerOnScreen(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    const std::optional<QPoint> origin = x11::ClientOrigin(window);
    if (!origin)
        return window.frameGeometry();
    std::optional<QMargins> frame;
    if (qEnvironmentVariableIsSet("MORVELT_TEST_WM")
        && !QTest::qWaitFor([&] { return (frame = x11::FrameExtents(window)).has_value(); }, 30'000))
        return {}; // never framed
    return QRect(*x11::ClientOrigin(window), window.size()).marginsAdded(frame.value_or(QMargins()));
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
    return QStringLiteral("%1 x %2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toLatin1();
}

// Whether the window manager has put the window away as an icon (its WM_STATE says so).
inline bool iconicOnServer(QWidget& window)
{
    return xtools::run(QStringLiteral("xprop"), {"-id", QString::number(window.winId()), "WM_STATE"})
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
    const std::optional<QPoint> origin = x11::ClientOrigin(window);
    return !origin || (window.geometry().topLeft() - *origin).manhattanLength() <= 1;
}

// Whether the hidden window is off the screen and, where a window manager framed it, given back
// to the root window: the window manager has let it go. Off X, whether Qt has hidden it.
inline bool releasedOnServer(QWidget& window)
{
    if (!x11::ClientOrigin(window))
        return !window.isVisible();
    const QString info = xtools::run(QStringLiteral("xwininfo"), {"-id", QString::number(window.winId()), "-tree", "-stats"});
    return info.contains(QLatin1String("Map State: IsUnMapped"))
           && info.contains(QRegularExpression(QStringLiteral("Parent window id: \\S+ \\(the root window\\)")));
}

// Activates the window as a taskbar does, through the window manager; it comes back from an
// icon. False if that failed.
inline bool activateFromOutside(QWidget& window)
{
    return !xtools::run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(window.winId())})
                .isNull();
}

// Waits until a window manager runs on the display, where the test run has one.
inline bool windowManagerRuns()
{
    return !qEnvironmentVariableIsSet("MORVELT_TEST_WM")
           || QTest::qWaitFor([] { return x11::WindowManagerRuns(); }, 30'000);
}

} // namespace morvelt::test
