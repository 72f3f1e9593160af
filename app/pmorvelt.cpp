// SPDX-License-Identifier: MIT
// The program: creates the main window and the two dialogs, then runs the message loop.
#include "app/desktop.h"
#include "app/program.h"
#include "game/fonts.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Qt aborts with a long message when it finds no display; say it in one line instead.
bool displayAvailable(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return true; // Qt's own option chooses the platform
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable(argc, argv)) {
        std::fputs("morvelt: no display found (DISPLAY is not set); start it on a desktop or under xvfb-run.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvelt"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.morvelt.morvelt"));
    // The message boxes use the game's face too, so they look the same on every machine.
    QApplication::setFont(morvelt::MorveltFont(11));
    // The program's icon, for the windows without one of their own: the start-up message, the
    // other message boxes and the link dialog.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/morvelt-64.png")));

    morvelt::QtDesktop desktop;
    morvelt::Program program(desktop);
    return app.exec();
}
