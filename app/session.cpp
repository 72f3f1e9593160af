// SPDX-License-Identifier: MIT
// What the program checks of its session before Qt starts: the session bus and the window system.
#include "app/session.h"

#include <QMap>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvelt {

namespace {

using Clock = std::chrono::steady_clock;

int msecsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A socket file descriptor that closes itself.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Connects without blocking for longer than the deadline; true once connected.
bool connectBefore(int fd, const sockaddr* addr, socklen_t length, Clock::time_point deadline)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, addr, length) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, msecsLeft(deadline)) != 1)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Opens the authentication as a client does (a nul byte, then AUTH without a mechanism, which
// a bus answers at once with the mechanisms it knows) and waits for any answer.
BusAnswer askBus(int fd, Clock::time_point deadline)
{
    static const char hello[] = "\0AUTH\r\n";
    if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello - 1))
        return BusAnswer::Unreached;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, msecsLeft(deadline)) != 1)
        return BusAnswer::Silent;
    char reply[64];
    return ::recv(fd, reply, sizeof reply, 0) > 0 ? BusAnswer::Answers : BusAnswer::Unreached;
}

// key=value pairs of one address, with their %XX escapes undone.
QMap<QByteArray, QByteArray> addressKeys(const QByteArray& keys)
{
    QMap<QByteArray, QByteArray> result;
    for (const QByteArray& pair : keys.split(',')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            result.insert(pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return result;
}

BusAnswer probeUnix(const QMap<QByteArray, QByteArray>& keys, Clock::time_point deadline)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    QByteArray path;
    socklen_t length = 0;
    if (keys.contains("path")) {
        path = keys.value("path");
    } else if (keys.contains("abstract")) {
        path = '\0' + keys.value("abstract");
    } else if (keys.value("runtime") == "yes" && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        path = qgetenv("XDG_RUNTIME_DIR") + "/bus";
    } else {
        return BusAnswer::Unreached;
    }
    if (path.size() >= static_cast<qsizetype>(sizeof addr.sun_path))
        return BusAnswer::Unreached;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size())
                                    + (path.startsWith('\0') ? 0 : 1));
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd() < 0 || !connectBefore(s.fd(), reinterpret_cast<const sockaddr*>(&addr), length, deadline))
        return BusAnswer::Unreached;
    return askBus(s.fd(), deadline);
}

BusAnswer probeTcp(const QMap<QByteArray, QByteArray>& keys, Clock::time_point deadline)
{
    const QByteArray host = keys.value("host", "localhost");
    const QByteArray port = keys.value("port");
    if (port.isEmpty())
        return BusAnswer::Unreached;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = keys.value("family") == "ipv6" ? AF_INET6 : keys.value("family") == "ipv4" ? AF_INET : AF_UNSPEC;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return BusAnswer::Unreached;
    BusAnswer answer = BusAnswer::Unreached;
    for (addrinfo* a = found; a && answer == BusAnswer::Unreached; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (s.fd() >= 0 && connectBefore(s.fd(), a->ai_addr, a->ai_addrlen, deadline))
            answer = askBus(s.fd(), deadline);
    }
    ::freeaddrinfo(found);
    return answer;
}

bool set(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

} // namespace

BusAnswer ProbeSessionBus(const QByteArray& addresses, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const QByteArray& address : addresses.split(';')) {
        const qsizetype colon = address.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray transport = address.left(colon);
        const auto keys = addressKeys(address.mid(colon + 1));
        BusAnswer answer = BusAnswer::Unreached;
        if (transport == "unix")
            answer = probeUnix(keys, deadline);
        else if (transport == "tcp")
            answer = probeTcp(keys, deadline);
        else
            return BusAnswer::Unreached; // another kind of transport: left to libdbus
        if (answer != BusAnswer::Unreached)
            return answer; // libdbus, too, stays with the first address that connects
    }
    return BusAnswer::Unreached;
}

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
                return QStringLiteral("morvelt: the Qt platform plugin for X11 (xcb) is missing or broken; install "
                                      "the Debian package qt6-qpa-plugins (Qt: %1).")
                    .arg(message);
            if (message.startsWith(QStringLiteral("Could not load the Qt platform plugin \"xcb\"")))
                return QStringLiteral("morvelt: the Qt platform plugin for X11 (xcb) cannot be loaded; reinstall "
                                      "the Debian package qt6-qpa-plugins and the libraries it needs (Qt: %1).")
                    .arg(message);
        }
    }
    if (!platform.isEmpty()) {
        const QString plugin = platform.section(QLatin1Char(':'), 0, 0);
        if (joined.contains(QStringLiteral("Could not find the Qt platform plugin")))
            return QStringLiteral("morvelt: QT_QPA_PLATFORM=%1 names no window system that Qt knows here; "
                                  "unset QT_QPA_PLATFORM or set it to xcb or wayland.")
                .arg(platform);
        return QStringLiteral("morvelt: the window system \"%1\" chosen by QT_QPA_PLATFORM cannot be opened; "
                              "check its display, or unset QT_QPA_PLATFORM.")
            .arg(plugin);
    }
    if (!display.isEmpty())
        return QStringLiteral("morvelt: cannot open the X display \"%1\" (DISPLAY); check that its server runs "
                              "and lets you in, or start the game on a desktop or under xvfb-run.")
            .arg(display);
    if (!wayland.isEmpty())
        return QStringLiteral("morvelt: cannot open the Wayland display \"%1\" (WAYLAND_DISPLAY); check that the "
                              "compositor runs and the Qt Wayland plugin is installed (Debian package qt6-wayland), "
                              "or set DISPLAY for XWayland.")
            .arg(wayland);
    return QStringLiteral("morvelt: no display found (DISPLAY is not set); start the game on a desktop "
                          "or under xvfb-run.");
}

QString ColourDepthProblem(int depth, const QString& display)
{
    // Qt paints into 16, 24 and 32 bits per pixel only; below, every paint device fails.
    if (depth >= 16)
        return {};
    return QStringLiteral("morvelt: the display \"%1\" has %2-bit colour, which the game cannot paint on; use a "
                          "display with 16-bit colour or more (for Xvfb: -screen 0 1024x768x24).")
        .arg(display)
        .arg(depth);
}

} // namespace morvelt
