// SPDX-License-Identifier: MIT
// The session bus relay: Qt connects to a socket of the game's own, and a process of the game's
// passes the bytes on to the session bus, which it began to open at start-up.
#include "app/busrelay.h"

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvelt {

namespace {

using Clock = std::chrono::steady_clock;

// A value in a D-Bus address: the bytes libdbus leaves as they are, the others as %xx.
std::string escaped(const std::string& value)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : value) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || std::strchr("-_/.\\*", c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Where libdbus looks when no address is set: the user's bus in $XDG_RUNTIME_DIR, where that is a
// socket of this user's, else a bus started for the X display.
std::string defaultAddress()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && st.st_uid == ::getuid() && S_ISSOCK(st.st_mode))
            return "unix:path=" + escaped(path);
    }
    return "autolaunch:";
}

// libdbus opens the address list as it will for any client (its grammar, its order, the
// transports it knows) and hands over the socket before a byte is said on it: the client at the
// relay's end says everything itself. -1 when libdbus found no bus there.
int openUpstream(const std::string& addresses)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(addresses.c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return -1;
    }
    int fd = -1;
    const int own = dbus_connection_get_socket(connection, &fd) && fd >= 0
                        ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0)
                        : -1;
    // Closing libdbus's end only closes its descriptor; the socket goes on in `own`.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return own;
}

// What the relay process shares between its threads.
struct Relay {
    std::string addresses;
    int report = -1;
    int wake = -1; // a byte each time a link ends
    std::atomic<bool> answered{false};
    std::atomic<bool> reported{false};
    std::atomic<int> links{0};
    std::mutex mutex;
    std::condition_variable opened;
    bool firstOpened = false;
    int first = -1; // the socket opened at start-up, for the first link

    void say(char verdict)
    {
        bool expected = false;
        if (reported.compare_exchange_strong(expected, true)) [[maybe_unused]]
            const ssize_t n = ::write(report, &verdict, 1);
    }
};

// The bus's side of the handshake: lines ("OK <guid>", "AGREE_UNIX_FD", "REJECTED …"), then
// messages, whose first is the answer to Hello. The bus has answered once a message begins
// ('l' or 'B', the byte order) at the start of a line after its "OK".
class HandshakeWatch {
public:
    bool Answered(const char* data, size_t size)
    {
        for (size_t i = 0; i < size && !answered_; ++i) {
            const char c = data[i];
            if (atLineStart_ && ok_ && (c == 'l' || c == 'B'))
                answered_ = true;
            if (line_.size() < 3)
                line_ += c;
            atLineStart_ = c == '\n';
            if (atLineStart_) {
                ok_ = ok_ || line_.rfind("OK ", 0) == 0;
                line_.clear();
            }
        }
        return answered_;
    }

private:
    std::string line_;
    bool atLineStart_ = true;
    bool ok_ = false;
    bool answered_ = false;
};

// One direction of a link: the bytes read and not yet written, and the descriptors that came
// with them (unix fd passing, which the client and the bus may agree on).
struct Way {
    int from;
    int to;
    std::vector<char> bytes;
    size_t written = 0;
    std::vector<int> fds;
    bool ended = false;

    bool pending() const { return written < bytes.size(); }
    // False when the socket failed.
    bool read()
    {
        char buffer[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 253)];
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(from, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.push_back(fd);
            }
        }
        if (n == 0) {
            ended = true;
            return true;
        }
        bytes.assign(buffer, buffer + n);
        written = 0;
        return true;
    }
    bool write()
    {
        iovec iov{bytes.data() + written, bytes.size() - written};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        std::vector<char> control;
        if (!fds.empty()) {
            control.assign(CMSG_SPACE(sizeof(int) * fds.size()), 0);
            msg.msg_control = control.data();
            msg.msg_controllen = control.size();
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        }
        const ssize_t n = ::sendmsg(to, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        for (int fd : fds)
            ::close(fd);
        fds.clear();
        written += size_t(n);
        return true;
    }
};

// Passes the bytes both ways until one side has said all (what it said before is passed on), or
// fails, or hangs up.
void pump(Relay& relay, int client, int bus)
{
    Way toBus{client, bus, {}, 0, {}, false};
    Way toClient{bus, client, {}, 0, {}, false};
    HandshakeWatch watch;
    const auto readable = [](const pollfd& q) { return q.revents & (POLLIN | POLLHUP | POLLERR); };
    const auto writable = [](const pollfd& q) { return q.revents & (POLLOUT | POLLHUP | POLLERR); };
    while (!((toBus.ended || toClient.ended) && !toBus.pending() && !toClient.pending())) {
        pollfd p[2] = {{client, 0, 0}, {bus, 0, 0}};
        p[0].events = short((!toBus.pending() && !toBus.ended ? POLLIN : 0)
                            | (toClient.pending() ? POLLOUT : 0));
        p[1].events = short((!toClient.pending() && !toClient.ended ? POLLIN : 0)
                            | (toBus.pending() ? POLLOUT : 0));
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bool ok = true;
        bool moved = false;
        if (!toBus.pending() && !toBus.ended && readable(p[0])) {
            ok = toBus.read();
            moved = true;
        }
        if (ok && !toClient.pending() && !toClient.ended && readable(p[1])) {
            ok = toClient.read();
            moved = true;
            if (ok && toClient.pending() && !relay.answered
                && watch.Answered(toClient.bytes.data(), toClient.bytes.size())) {
                relay.answered = true;
                relay.say('A');
            }
        }
        if (ok && toBus.pending() && writable(p[1])) {
            ok = toBus.write();
            moved = true;
        }
        if (ok && toClient.pending() && writable(p[0])) {
            ok = toClient.write();
            moved = true;
        }
        // Not moved: a side hung up or failed where nothing was to be read from it.
        if (!ok || !moved)
            break;
    }
    for (Way* way : {&toBus, &toClient})
        for (int fd : way->fds)
            ::close(fd);
}

void serveLink(Relay& relay, int client, bool first)
{
    int bus = -1;
    if (first) {
        std::unique_lock lock(relay.mutex);
        relay.opened.wait(lock, [&] { return relay.firstOpened; });
        bus = relay.first;
    } else {
        bus = openUpstream(relay.addresses);
    }
    if (bus >= 0) {
        pump(relay, client, bus);
        ::close(bus);
    }
    // Ended before the bus answered: libdbus at one end or the other gave up by itself.
    if (!relay.answered)
        relay.say('U');
    ::close(client);
    --relay.links;
    [[maybe_unused]] const ssize_t n = ::write(relay.wake, "x", 1);
}

// Whether a connection comes from the game itself.
bool fromParent(int fd, pid_t parent)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == parent
           && peer.uid == ::getuid();
}

// The relay's socket and folder, for its signal handler.
char leftSocket[sizeof(sockaddr_un::sun_path)];
char leftFolder[sizeof(sockaddr_un::sun_path)];

std::string makeFolder();

[[noreturn]] void runRelay(int control, int report, int ready, const std::string& addresses,
                           Clock::time_point deadline, pid_t parent)
{
    // The relay ends with the game, whatever ends the game, and takes its socket and folder
    // along: it makes them itself, so that none is left whenever the game ends.
    struct sigaction onEnd {};
    onEnd.sa_handler = [](int) {
        if (*leftSocket)
            ::unlink(leftSocket);
        if (*leftFolder)
            ::rmdir(leftFolder);
        ::_exit(0);
    };
    ::sigaction(SIGTERM, &onEnd, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(0); // the game ended before the relay began
    const std::string folder = makeFolder();
    if (folder.empty())
        ::_exit(0); // no relay: the game goes on without one
    const std::string socketPath = folder + "/bus";
    std::snprintf(leftFolder, sizeof leftFolder, "%s", folder.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::snprintf(where.sun_path, sizeof where.sun_path, "%s", socketPath.c_str());
    std::snprintf(leftSocket, sizeof leftSocket, "%s", socketPath.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0
        || ::listen(listener, 16) != 0)
        onEnd.sa_handler(SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
    // The game goes on once it has the relay's address.
    [[maybe_unused]] const ssize_t said = ::write(ready, socketPath.data(), socketPath.size());
    ::close(ready);
    Relay relay;
    relay.addresses = addresses;
    relay.report = report;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        ::_exit(0);
    relay.wake = wake[1];
    // The bus is opened at once, so that its time to answer runs from start-up on. A connect
    // that blocks (a full queue, a name the resolver never answers) ends with the process.
    std::thread([&relay] {
        const int fd = openUpstream(relay.addresses);
        if (fd < 0)
            relay.say('U');
        std::lock_guard lock(relay.mutex);
        relay.first = fd;
        relay.firstOpened = true;
        relay.opened.notify_all();
    }).detach();

    bool accepting = true;
    bool firstTaken = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!relay.answered && left <= 0) {
            // Given up: the connections end with the process, and their clients with them.
            relay.say('S');
            ::unlink(socketPath.c_str());
            ::rmdir(folder.c_str());
            ::_exit(0);
        }
        if (!accepting && relay.links == 0)
            ::_exit(0);
        pollfd p[3] = {{wake[0], POLLIN, 0},
                       {accepting ? listener : -1, POLLIN, 0},
                       {accepting ? control : -1, POLLIN, 0}};
        const int ready = ::poll(p, 3, relay.answered ? -1 : int(left));
        if (ready < 0 && errno != EINTR)
            ::_exit(0);
        if (ready <= 0)
            continue;
        if (p[0].revents) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {}
        }
        if (p[2].revents) {
            // The game needs no more connections (or has ended).
            accepting = false;
            ::close(listener);
            ::unlink(socketPath.c_str());
            ::rmdir(folder.c_str());
            continue;
        }
        if (p[1].revents & POLLIN) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (!fromParent(client, parent)) {
                ::close(client);
                continue;
            }
            ++relay.links;
            std::thread(serveLink, std::ref(relay), client, !firstTaken).detach();
            firstTaken = true;
        }
    }
}

// A folder of the game's own for the socket: in the user's runtime folder where there is one,
// else in the temporary folder. Empty when neither takes one.
std::string makeFolder()
{
    std::vector<std::string> bases;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char* value = std::getenv(name); value && *value)
            bases.emplace_back(value);
    bases.emplace_back("/tmp");
    for (const std::string& base : bases) {
        std::string name = base + "/morvelt-bus-XXXXXX";
        // The socket's whole path must fit into a socket address.
        if (name.size() + 4 >= sizeof(sockaddr_un::sun_path))
            continue;
        if (::mkdtemp(name.data()))
            return name;
    }
    return {};
}

} // namespace

SessionBusRelay::~SessionBusRelay()
{
    End();
}

bool SessionBusRelay::Start(const QByteArray& addresses, int deadlineMs)
{
    End();
    answer_.reset();
    int control[2] = {-1, -1};
    int report[2] = {-1, -1};
    int ready[2] = {-1, -1};
    const bool piped = ::pipe2(control, O_CLOEXEC) == 0 && ::pipe2(report, O_CLOEXEC) == 0
                       && ::pipe2(ready, O_CLOEXEC) == 0;
    const std::string upstream = addresses.isEmpty() ? defaultAddress() : addresses.toStdString();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    const pid_t parent = ::getpid();
    const pid_t child = piped ? ::fork() : -1;
    if (child == 0) {
        ::close(control[1]);
        ::close(report[0]);
        ::close(ready[0]);
        runRelay(control[0], report[1], ready[1], upstream, deadline, parent);
    }
    for (int fd : {control[0], report[1], ready[1]})
        if (fd >= 0)
            ::close(fd);
    control_ = control[1];
    report_ = report[0];
    relay_ = child;
    // The relay says where its socket is, once it listens; nothing when it could not.
    std::string path;
    char buffer[256];
    for (ssize_t n; ready[0] >= 0 && (n = ::read(ready[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        path.append(buffer, size_t(n));
    }
    if (ready[0] >= 0)
        ::close(ready[0]);
    if (child < 0 || path.empty()) {
        End();
        return false;
    }
    socket_ = path;
    folder_ = path.substr(0, path.rfind('/'));
    return true;
}

QByteArray SessionBusRelay::Address() const
{
    return QByteArray::fromStdString("unix:path=" + escaped(socket_));
}

std::optional<BusAnswer> SessionBusRelay::Answer(int waitMs)
{
    if (answer_ || report_ < 0)
        return answer_;
    pollfd p{report_, POLLIN, 0};
    char verdict = 0;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        const int ready = ::poll(&p, 1, left > 0 ? int(left) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 1 && ::read(report_, &verdict, 1) == 1)
            answer_ = verdict == 'A'   ? BusAnswer::Answers
                      : verdict == 'S' ? BusAnswer::Silent
                                       : BusAnswer::Unreached;
        return answer_;
    }
}

void SessionBusRelay::StopAccepting()
{
    if (control_ >= 0)
        ::close(control_);
    control_ = -1;
}

void SessionBusRelay::End()
{
    StopAccepting();
    if (relay_ > 0) {
        ::kill(relay_, SIGKILL);
        while (::waitpid(relay_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    relay_ = -1;
    if (report_ >= 0)
        ::close(report_);
    report_ = -1;
    // The relay removes them itself; this is for a relay that ended before it could.
    if (!socket_.empty())
        ::unlink(socket_.c_str());
    if (!folder_.empty())
        ::rmdir(folder_.c_str());
    socket_.clear();
    folder_.clear();
}

} // namespace morvelt
