// SPDX-License-Identifier: MIT
// The process and its session around Qt's start: what Qt is given, the window system's checks
// and the session bus.
#include "platform/session.h"

#include <QAccessible>
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <dbus/dbus.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvelt {

namespace {

bool set(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

// The platform plugin to ask Qt for, or empty for Qt's own choice: in a Wayland session that
// also offers XWayland, and where the user chose no platform, the X11 one ("xcb").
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

// One line that says why no window system could be opened and what to try; `qtMessages` are
// the messages Qt gave while it tried.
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

// One line that says the display's colour depth is not one the game can paint on, or empty when
// it is.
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

// Qt's messages while it opens the window system. When that fails Qt aborts with a long text;
// the program says in one line what is wrong instead and ends with status 1.
QStringList startupMessages;

void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        startupMessages << message;
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(DisplayProblem(startupMessages)));
    std::fflush(stderr);
    std::_Exit(1);
}

// Qt's command line: the program's name and, where the game chooses the platform, "-platform".
char platformOption[] = "-platform";
QByteArray platformName;
std::vector<char*> qtArguments;

// A session bus that has not answered this long after start-up is given up, so that the first
// window comes within 2 s whatever the bus does.
constexpr int BusDeadlineMs = 1700;

// A variable of the environment changed for Qt alone; the programs the game starts (the
// browser) get it back as the game was started.
struct HeldVariable {
    HeldVariable(const char* name, const char* value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), value(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~HeldVariable()
    {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    HeldVariable(const HeldVariable&) = delete;
    HeldVariable& operator=(const HeldVariable&) = delete;

    const char* name;
    bool wasSet;
    QByteArray value;
};

// Started before QApplication, so that Qt is made while the bus answers.
std::optional<BusProbe> busProbe;
std::optional<HeldVariable> gtkBridgeOff;

// Qt 6.4 connects to the session bus on its GUI thread and waits there until the bus has
// answered: its accessibility bridge as the first window shows, and, where Qt chose the gtk3
// platform theme (GNOME), GTK's accessibility bridge while QApplication is made. GTK's bridge
// serves GTK's widgets, of which the game has none: it stays off. A bus that did not answer the
// probe is hidden from Qt's: libdbus reads the address once per process, at the first
// connection, and the one it is given here is of a kind it does not know, so that connection
// and every later one fail at once.
void connectQtToAnsweringBus()
{
    const BusAnswer answer = busProbe->Answer();
    busProbe.reset();
    std::optional<HeldVariable> hidden;
    if (answer != BusAnswer::Answers)
        hidden.emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Asking whether accessibility is on makes Qt set up its bridge, and with it its session
    // bus connection, now.
    QAccessible::isActive();
    if (answer == BusAnswer::Silent)
        std::fprintf(stderr,
                     "morvelt: the session bus (%s) did not answer within %d ms; the game runs "
                     "without it, so without accessibility.\n",
                     hidden->wasSet ? "DBUS_SESSION_BUS_ADDRESS" : "XDG_RUNTIME_DIR/bus",
                     BusDeadlineMs);
}

} // namespace

QtCommandLine PrepareSession(int argc, char* argv[])
{
    // The game takes no command line: Qt gets none of it either (no -stylesheet, -platform …).
    if (argc > 1)
        std::fputs("morvelt: the command line is ignored.\n", stderr);
    qtArguments = {argv[0]};
    // In a Wayland session with XWayland the game runs on X (see ChosenPlatform).
    platformName = ChosenPlatform();
    if (!platformName.isEmpty())
        qtArguments.insert(qtArguments.end(), {platformOption, platformName.data()});
    qtArguments.push_back(nullptr);
    busProbe.emplace(BusDeadlineMs);
    gtkBridgeOff.emplace("NO_AT_BRIDGE", "1");
    qInstallMessageHandler(startupMessageHandler);
    return {static_cast<int>(qtArguments.size()) - 1, qtArguments.data()};
}

bool SettleSession()
{
    qInstallMessageHandler(nullptr);
    for (const QString& message : std::as_const(startupMessages))
        std::fprintf(stderr, "%s\n", qPrintable(message));
    startupMessages.clear();
    gtkBridgeOff.reset();
    connectQtToAnsweringBus();
    // Below 16 bits per pixel Qt opens the windows but paints nothing into them.
    const QString depthProblem = ColourDepthProblem(QGuiApplication::primaryScreen()->depth(),
                                                    qEnvironmentVariable("DISPLAY"));
    if (depthProblem.isEmpty())
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(depthProblem));
    return false;
}

BusProbe::BusProbe(int deadlineMs)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs))
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return;
    const pid_t parent = ::getpid();
    child_ = ::fork();
    if (child_ == 0) {
        // Ends with the game, whenever the game ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        // libdbus's own connection to the session bus, with its Hello, as Qt's is made.
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (bus)
            dbus_bus_name_has_owner(bus, "org.a11y.Bus", &error);
        const char answer = bus && !dbus_error_is_set(&error) ? 'A' : 'U';
        [[maybe_unused]] const ssize_t n = ::write(report[1], &answer, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    if (child_ < 0)
        ::close(report[0]);
    else
        report_ = report[0];
}

BusProbe::~BusProbe()
{
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (report_ >= 0)
        ::close(report_);
}

BusAnswer BusProbe::Answer()
{
    if (child_ <= 0)
        return answer_;
    pollfd p{report_, POLLIN, 0};
    char answer = 0; // none by the deadline: silent
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        const int ready = ::poll(&p, 1, left.count() > 0 ? int(left.count()) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0 && ::read(report_, &answer, 1) != 1)
            answer = 'U'; // the child ended without a word
        break;
    }
    answer_ = answer == 'A' ? BusAnswer::Answers
              : answer == 0 ? BusAnswer::Silent
                            : BusAnswer::Unreached;
    if (answer == 0)
        ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {}
    child_ = -1;
    return answer_;
}

} // namespace morvelt
