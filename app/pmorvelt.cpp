// SPDX-License-Identifier: MIT
// The program: creates the main window and the two dialogs, then runs the message loop.
#include "app/desktop.h"
#include "app/program.h"
#include "app/session.h"
#include "game/fonts.h"
#include "generated/version.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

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
    std::_Exit(1);
}

// A session bus that takes the connection but does not answer would hold Qt's accessibility
// bridge, and with it the first window, for as long as it keeps silent; such a bus is left out,
// so that Qt goes on without it as without any bus. The probe and then Qt's own connection each
// take what the bus takes to answer, so the first window comes within twice the probe's time.
constexpr int BusProbeMs = 750;

struct LeftOutBus {
    bool leftOut = false;
    bool wasSet = false;
    QByteArray address;
};

LeftOutBus leaveOutSilentBus()
{
    LeftOutBus bus{false, qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                   qgetenv("DBUS_SESSION_BUS_ADDRESS")};
    if (morvelt::ProbeSessionBus(bus.address, BusProbeMs) != morvelt::BusAnswer::Silent)
        return bus;
    bus.leftOut = true;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    std::fprintf(
        stderr,
        "morvelt: the session bus (%s) did not answer within %d ms; the game runs without it, so "
        "without accessibility.\n",
        bus.wasSet ? "DBUS_SESSION_BUS_ADDRESS" : "XDG_RUNTIME_DIR/bus", BusProbeMs);
    return bus;
}

// The environment the game was started with again, for the programs it starts.
void restoreBus(const LeftOutBus& bus)
{
    if (!bus.leftOut)
        return;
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

    const LeftOutBus bus = leaveOutSilentBus();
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
    restoreBus(bus);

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
