// SPDX-License-Identifier: MIT
// What the program checks of its session before Qt starts: the window system.
#include "app/session.h"

namespace morvelt {

namespace {

bool set(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

} // namespace

QByteArray ChosenPlatform()
{
    if (set("QT_QPA_PLATFORM"))
        return {}; // the user's choice
    const bool wayland = set("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    // Under Wayland a program cannot place its own windows; through XWayland the game centres
    // them and puts the dialogs back where they were.
    if (wayland && set("DISPLAY"))
        return QByteArrayLiteral("xcb");
    return {};
}

QString DisplayProblem(const QStringList& qtMessages)
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString joined = qtMessages.join(QLatin1Char(' '));
    // The X11 plugin itself missing or unloadable, on a display that may well work: Qt says
    // "Could not find" for a plugin it cannot find or read, and "Could not load … even though
    // it was found" also after a display it could not open, which it names first.
    if (!joined.contains(QStringLiteral("could not connect to display"))) {
        for (const QString& message : qtMessages) {
            if (message.startsWith(QStringLiteral("Could not find the Qt platform plugin \"xcb\"")))
                return QStringLiteral(
                           "morvelt: the Qt platform plugin for X11 (xcb) is missing or broken; "
                           "install the Debian package qt6-qpa-plugins (Qt: %1).")
                    .arg(message);
            if (message.startsWith(QStringLiteral("Could not load the Qt platform plugin \"xcb\"")))
                return QStringLiteral(
                           "morvelt: the Qt platform plugin for X11 (xcb) cannot be loaded; "
                           "reinstall the Debian package qt6-qpa-plugins and the libraries it "
                           "needs (Qt: %1).")
                    .arg(message);
        }
    }
    if (!platform.isEmpty()) {
        const QString plugin = platform.section(QLatin1Char(':'), 0, 0);
        if (joined.contains(QStringLiteral("Could not find the Qt platform plugin")))
            return QStringLiteral(
                       "morvelt: QT_QPA_PLATFORM=%1 names no window system that Qt knows here; "
                       "unset QT_QPA_PLATFORM or set it to xcb or wayland.")
                .arg(platform);
        return QStringLiteral(
                   "morvelt: the window system \"%1\" chosen by QT_QPA_PLATFORM cannot be opened; "
                   "check its display, or unset QT_QPA_PLATFORM.")
            .arg(plugin);
    }
    if (!display.isEmpty())
        return QStringLiteral(
                   "morvelt: cannot open the X display \"%1\" (DISPLAY); check that its server "
                   "runs and lets you in, or start the game on a desktop or under xvfb-run.")
            .arg(display);
    if (!wayland.isEmpty())
        return QStringLiteral(
                   "morvelt: cannot open the Wayland display \"%1\" (WAYLAND_DISPLAY); check that "
                   "the compositor runs and the Qt Wayland plugin is installed (Debian package "
                   "qt6-wayland), or set DISPLAY for XWayland.")
            .arg(wayland);
    return QStringLiteral(
        "morvelt: no display found (DISPLAY is not set); start the game on a desktop "
        "or under xvfb-run.");
}

QString ColourDepthProblem(int depth, const QString& display)
{
    // Qt paints into 16, 24 and 32 bits per pixel only; below, every paint device fails.
    if (depth >= 16)
        return {};
    return QStringLiteral(
               "morvelt: the display \"%1\" has %2-bit colour, which the game cannot paint on; "
               "use a display with 16-bit colour or more (for Xvfb: -screen 0 1024x768x24).")
        .arg(display)
        .arg(depth);
}

} // namespace morvelt
