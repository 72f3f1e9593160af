// SPDX-License-Identifier: MIT
// The program: creates the main window and the two dialogs, then runs the message loop.
#include "app/busrelay.h"
#include "app/program.h"
#include "app/qtdesktop.h"
#include "app/session.h"
#include "generated/version.h"
#include "platform/typeface.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Qt's first session bus connection (its accessibility bridge's, as the first window shows)
// holds the program until the bus has answered it. Qt connects through the relay instead, which
// began to open the bus at start-up; a bus that has not answered by the deadline is given up,
// so that the first window comes in time whatever the bus does, and Qt goes on as without a bus.
constexpr int BusDeadlineMs = 1700;

struct SessionBus {
    bool wasSet = false;
    QByteArray address; // as the game was started
    morvelt::SessionBusRelay relay;
    bool relayed = false;
};

SessionBus sessionBus;

// Qt's messages while it opens the window system. When that fails Qt aborts with a long text;
// the program says in one line what is wrong instead and ends with status 1.
QStringList startupMessages;

void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        startupMessages << message;
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(morvelt::DisplayProblem(startupMessages)));
    std::fflush(stderr);
    sessionBus.relay.End(); // its socket and folder with it
    std::_Exit(1);
}

void relaySessionBus(SessionBus& bus)
{
    bus.wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    bus.address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    bus.relayed = bus.relay.Start(bus.address, BusDeadlineMs);
    if (bus.relayed)
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.relay.Address());
}

// Once Qt has its connection: the line when the bus was given up, and the environment the game
// was started with again, for the programs it starts.
void settleSessionBus(SessionBus& bus)
{
    if (!bus.relayed)
        return;
    bus.relay.StopAccepting();
    if (bus.relay.Answer(0) == morvelt::BusAnswer::Silent)
        std::fprintf(stderr,
                     "morvelt: the session bus (%s) did not answer within %d ms; the game runs "
                     "without it, so without accessibility.\n",
                     bus.wasSet ? "DBUS_SESSION_BUS_ADDRESS" : "XDG_RUNTIME_DIR/bus",
                     BusDeadlineMs);
    if (bus.wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

int main(int argc, char* argv[])
{
    // The game takes no command line: Qt gets none of it either (no -stylesheet, -platform …).
    if (argc > 1)
        std::fputs("morvelt: the command line is ignored.\n", stderr);
    std::vector<char*> qtArgs{argv[0]};
    // In a Wayland session with XWayland the game runs on X (see ChosenPlatform).
    char platformOption[] = "-platform";
    QByteArray platformName = morvelt::ChosenPlatform();
    if (!platformName.isEmpty()) {
        qtArgs.push_back(platformOption);
        qtArgs.push_back(platformName.data());
    }
    qtArgs.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgs.size()) - 1;

    relaySessionBus(sessionBus);
    qInstallMessageHandler(startupMessageHandler);
    QApplication app(qtArgc, qtArgs.data());
    qInstallMessageHandler(nullptr);
    for (const QString& message : std::as_const(startupMessages))
        std::fprintf(stderr, "%s\n", qPrintable(message));
    startupMessages.clear();

    // Asking whether accessibility is on makes Qt set up its bridge, and with it its session
    // bus connection, now. Then the programs the game starts (the browser) get the session the
    // game was started in again.
    QAccessible::isActive();
    settleSessionBus(sessionBus);

    // Below 16 bits per pixel Qt opens the windows but paints nothing into them.
    const QString depthProblem = morvelt::ColourDepthProblem(
        QGuiApplication::primaryScreen()->depth(), qEnvironmentVariable("DISPLAY"));
    if (!depthProblem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(depthProblem));
        return 1;
    }

    QApplication::setApplicationName(QStringLiteral("Morvelt"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(morvelt::build::AppId));
    // The message boxes use the game's face too, so they look the same on every machine.
    QApplication::setFont(morvelt::MorveltFont(11));
    // The program's icon, for the windows without one of their own: the start-up message, the
    // other message boxes and the link dialog.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/morvelt-64.png")));

    morvelt::QtDesktop desktop;
    morvelt::Program program(desktop);
    return app.exec();
}
