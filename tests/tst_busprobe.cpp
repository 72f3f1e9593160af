// SPDX-License-Identifier: MIT
// The session bus probe against a table of addresses and of buses that answer, answer late, stay
// silent, refuse or misbehave: libdbus reads each address list its own way, the answer is the
// bus's, known by the deadline at the latest, and no process of the probe is left behind.
#include "platform/session.h"
#include "support/xtools.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvelt;

Q_DECLARE_METATYPE(morvelt::BusAnswer)

namespace morvelt {
char* toString(BusAnswer answer)
{
    return qstrdup(answer == BusAnswer::Answers  ? "Answers"
                   : answer == BusAnswer::Silent ? "Silent"
                                                 : "Unreached");
}
} // namespace morvelt

// The resolver, for libdbus's look-ups of tcp hosts in this program: two names of the test's own
// are answered as a resolver that knows no such host would, and as one that never answers.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** found)
{
    if (node && std::strcmp(node, "unknown.morvelt.test") == 0)
        return EAI_NONAME;
    if (node && std::strcmp(node, "silent.morvelt.test") == 0)
        for (;;)
            ::pause();
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, found);
}

namespace {

constexpr int DeadlineMs = 600;

// A bus of the test's own on a unix socket or a tcp port of the loopback address: it takes
// connections and then does what its kind says; it never answers as a real bus would.
class FakeBus {
public:
    enum Kind {
        Silent,            // takes the connection, says nothing
        Closes,            // closes each connection at once
        RejectsThenSilent, // rejects the first mechanism and offers others, then says nothing
        GarbageThenSilent, // answers with bytes no bus sends, then says nothing
        FullBacklog,       // never takes a connection, and its queue is full
        Late,              // says nothing for a while, then passes everything on to a real bus
        HelloThenSilent,   // a real bus that answers Hello, and then hears nothing more
    };

    FakeBus(Kind kind, const QString& path) : kind_(kind)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path);
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        start(reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // On the loopback address of the family (AF_INET or AF_INET6).
    FakeBus(Kind kind, int family) : kind_(kind)
    {
        listen_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage addr{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), length) == 0;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
        start(reinterpret_cast<sockaddr*>(&addr), length);
    }
    ~FakeBus()
    {
        stop_ = true;
        if (worker_.joinable())
            worker_.join();
        for (std::thread& pump : pumps_)
            pump.join();
        for (int fd : held_)
            ::close(fd);
        ::close(listen_);
    }
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    void start(const sockaddr* addr, socklen_t length)
    {
        ok_ = ok_ && ::listen(listen_, kind_ == FullBacklog ? 0 : 16) == 0;
        if (kind_ == FullBacklog) {
            // Fill the queue: the kernel holds a connection or two that nobody takes.
            for (int i = 0; i < 3; ++i) {
                const int fd =
                    ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                ::connect(fd, addr, length);
                held_.push_back(fd);
            }
            return;
        }
        worker_ = std::thread([this] { serve(); });
    }
    void serve()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (kind_ == Closes) {
                ::close(fd);
                continue;
            }
            if (kind_ == Late || kind_ == HelloThenSilent) {
                pumps_.emplace_back([this, fd] { passOn(fd); });
                continue;
            }
            if (kind_ == RejectsThenSilent || kind_ == GarbageThenSilent) {
                char buffer[256];
                pollfd c{fd, POLLIN, 0};
                if (::poll(&c, 1, 2000) == 1 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
                    const char* answer = kind_ == RejectsThenSilent
                                             ? "REJECTED EXTERNAL DBUS_COOKIE_SHA1 ANONYMOUS\r\n"
                                             : "\x7f\x01garbage\r\n";
                    ::send(fd, answer, qstrlen(answer), MSG_NOSIGNAL);
                }
            }
            held_.push_back(fd);
        }
    }

    // Every byte both ways between the client and the real bus: for Late after LateMs; for
    // HelloThenSilent nothing more of the client's once the bus has begun its first message (the
    // answer to Hello, after the lines of the handshake).
    void passOn(int client)
    {
        for (int waited = 0; kind_ == Late && waited < LateMs && !stop_; waited += 10)
            ::usleep(10000);
        const int bus = openBus(realBus);
        bool helloAnswered = false;
        bool atLineStart = true;
        while (bus >= 0 && !stop_) {
            pollfd p[2] = {{helloAnswered ? -1 : client, POLLIN, 0}, {bus, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            char buffer[4096];
            for (int i = 0; i < 2; ++i) {
                if (!p[i].revents)
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                for (ssize_t at = 0; i == 1 && kind_ == HelloThenSilent && at < n; ++at) {
                    helloAnswered = helloAnswered || (atLineStart && buffer[at] == 'l');
                    atLineStart = buffer[at] == '\n';
                }
                if (n <= 0 || ::send(i == 0 ? bus : client, buffer, size_t(n), MSG_NOSIGNAL) != n)
                    stop_ = true;
            }
        }
        ::close(client);
        if (bus >= 0)
            ::close(bus);
    }

public:
    static constexpr int LateMs = 300;
    static inline QByteArray realBus; // the address of the test's real bus
    // A socket connected to the bus at `address`, nothing said on it yet; -1 when there is none.
    static int openBus(const QByteArray& address)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* c = dbus_connection_open_private(address.constData(), &error);
        if (!c) {
            dbus_error_free(&error);
            return -1;
        }
        int fd = -1;
        const int own = dbus_connection_get_socket(c, &fd) ? ::dup(fd) : -1;
        dbus_connection_close(c);
        dbus_connection_unref(c);
        if (own >= 0)
            ::fcntl(own, F_SETFL, ::fcntl(own, F_GETFL) & ~O_NONBLOCK);
        return own;
    }

private:
    Kind kind_;
    int listen_ = -1;
    int port_ = 0;
    bool ok_ = true;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread worker_;
    std::vector<std::thread> pumps_;
};

// The test's own children, running or ended and not yet reaped.
QList<pid_t> childProcesses()
{
    QList<pid_t> found;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs))
        if (QFile f(QStringLiteral("/proc/self/task/%1/children").arg(task));
            f.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : f.readAll().split(' '))
                if (pid.toInt() > 0)
                    found << pid.toInt();
    return found;
}

} // namespace

class TestBusProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void addresses_data();
    void addresses();
    void probeEndsWithTheGame();

private:
    xtools::OwnedProcess bus_; // killed with the test
    QString busAddress_;
    QTemporaryDir dir_;
};

void TestBusProbe::initTestCase()
{
    QVERIFY(dir_.isValid());
    bus_.process.start(QStringLiteral("dbus-daemon"),
                       {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(bus_.process.waitForStarted(), "dbus-daemon is needed");
    QTRY_VERIFY_WITH_TIMEOUT(bus_.process.canReadLine(), 20000);
    busAddress_ = QString::fromLocal8Bit(bus_.process.readLine()).trimmed();
    FakeBus::realBus = busAddress_.toLocal8Bit();
    // The runtime folder, whose bus socket libdbus uses where no address is set.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY"); // no bus started by libdbus for an X session
    // A process that loses its parent becomes the test's child, where the test can see it.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void TestBusProbe::cleanupTestCase()
{
    bus_.process.kill();
    bus_.process.waitForFinished();
}

void TestBusProbe::addresses_data()
{
    QTest::addColumn<QString>("address"); // %REAL%: the real bus; %FAKE%: the fake's socket
    QTest::addColumn<int>("fake");        // the kind of the fake bus the row needs, or -1
    QTest::addColumn<bool>("runtimeBus"); // a silent socket at $XDG_RUNTIME_DIR/bus
    QTest::addColumn<BusAnswer>("answer");

    const BusAnswer A = BusAnswer::Answers, S = BusAnswer::Silent, U = BusAnswer::Unreached;
    QTest::newRow("a real bus") << "%REAL%" << -1 << false << A;
    QTest::newRow("a bus that answers late, within the time")
        << "unix:path=%FAKE%" << int(FakeBus::Late) << false << A;
    QTest::newRow("a silent unix socket")
        << "unix:path=%FAKE%" << int(FakeBus::Silent) << false << S;
    QTest::newRow("nothing at the path") << "unix:path=%DIR%/none" << -1 << false << U;
    QTest::newRow("a bus that closes at once")
        << "unix:path=%FAKE%" << int(FakeBus::Closes) << false << U;
    QTest::newRow("REJECTED, then silent")
        << "unix:path=%FAKE%" << int(FakeBus::RejectsThenSilent) << false << S;
    QTest::newRow("garbage, then silent")
        << "unix:path=%FAKE%" << int(FakeBus::GarbageThenSilent) << false << S;
    // Qt's bridge asks a second question on its GUI thread once Hello is answered.
    QTest::newRow("Hello answered, then silent")
        << "unix:path=%FAKE%" << int(FakeBus::HelloThenSilent) << false << S;
    QTest::newRow("a unix socket with a full backlog")
        << "unix:path=%FAKE%" << int(FakeBus::FullBacklog) << false << S;
    QTest::newRow("silent on tcp")
        << "tcp:host=127.0.0.1,port=%PORT%" << int(FakeBus::Silent) << false << S;
    QTest::newRow("a tcp bus with a full backlog")
        << "tcp:host=127.0.0.1,port=%PORT%" << int(FakeBus::FullBacklog) << false << S;
    QTest::newRow("a host the resolver does not know")
        << "tcp:host=unknown.morvelt.test,port=1" << -1 << false << U;
    QTest::newRow("a resolver that never answers")
        << "tcp:host=silent.morvelt.test,port=1" << -1 << false << S;
    QTest::newRow("IPv6 host escaped")
        << "tcp:host=%3a%3a1,port=%PORT6%" << int(FakeBus::Silent) << false << S;
    // libdbus refuses a whole list in which one address breaks its grammar.
    QTest::newRow("IPv6 host unescaped")
        << "tcp:host=::1,port=%PORT6%" << int(FakeBus::Silent) << false << U;
    QTest::newRow("garbage before a silent address")
        << "garbage;unix:path=%FAKE%" << int(FakeBus::Silent) << false << U;
    QTest::newRow("a key without a value") << "unix:path=,abstract=x;%REAL%" << -1 << false << U;
    // Forms libdbus does not connect to, or transports it cannot reach: it goes on to the next.
    QTest::newRow("runtime=yes (a listening form) before a real bus")
        << "unix:runtime=yes;%REAL%" << -1 << true << A;
    QTest::newRow("tmpdir= (a listening form) before a real bus")
        << "unix:tmpdir=/tmp;%REAL%" << -1 << false << A;
    QTest::newRow("nonce-tcp without a nonce file before a silent bus")
        << "nonce-tcp:host=127.0.0.1,port=1;unix:path=%FAKE%" << int(FakeBus::Silent) << false << S;
    QTest::newRow("an unknown transport before a real bus")
        << "morvelt-none:x=1;%REAL%" << -1 << false << A;
    QTest::newRow("nothing at the path before a real bus")
        << "unix:path=%DIR%/none;%REAL%" << -1 << false << A;
    // No address at all: libdbus takes $XDG_RUNTIME_DIR/bus.
    QTest::newRow("no address, a silent runtime bus") << "" << -1 << true << S;
}

void TestBusProbe::addresses()
{
    QFETCH(QString, address);
    QFETCH(int, fake);
    QFETCH(bool, runtimeBus);
    QFETCH(BusAnswer, answer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<FakeBus> bus, bus6, runtime;
    const QString fakePath = dir.filePath(QStringLiteral("fake"));
    if (fake >= 0) {
        const auto kind = FakeBus::Kind(fake);
        if (address.contains(QLatin1String("%PORT6%"))) {
            bus6 = std::make_unique<FakeBus>(kind, AF_INET6);
            if (!bus6->ok())
                QSKIP("no IPv6 loopback address here");
            address.replace(QLatin1String("%PORT6%"), QString::number(bus6->port()));
        } else if (address.contains(QLatin1String("%PORT%"))) {
            bus = std::make_unique<FakeBus>(kind, AF_INET);
            address.replace(QLatin1String("%PORT%"), QString::number(bus->port()));
        } else {
            bus = std::make_unique<FakeBus>(kind, fakePath);
        }
        QVERIFY(!bus || bus->ok());
    }
    const QString runtimePath = dir_.filePath(QStringLiteral("bus"));
    QFile::remove(runtimePath);
    if (runtimeBus)
        runtime = std::make_unique<FakeBus>(FakeBus::Silent, runtimePath);
    address.replace(QLatin1String("%REAL%"), busAddress_)
        .replace(QLatin1String("%FAKE%"), fakePath)
        .replace(QLatin1String("%DIR%"), dir.path());
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());

    // The answer comes by the deadline: a probe that waited past it would hold this test until
    // CTest ends it. The times themselves are shown by bench/startup-table.
    const QList<pid_t> before = childProcesses();
    BusProbe probe(DeadlineMs);
    QCOMPARE(probe.Answer(), answer);
    QCOMPARE(childProcesses(), before); // the probe's process is gone with the answer
}

void TestBusProbe::probeEndsWithTheGame()
{
    // A game that ends while its probe still waits for a bus (a full backlog: a connect that
    // never returns) leaves no process behind. The game says which process its probe is.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bus"));
    FakeBus bus(FakeBus::FullBacklog, path);
    QVERIFY(bus.ok());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.toLocal8Bit());
    int said[2];
    QCOMPARE(::pipe(said), 0);
    const pid_t game = ::fork();
    if (game == 0) {
        BusProbe probe(60000);
        const QList<pid_t> mine = childProcesses();
        const pid_t probeProcess = mine.size() == 1 ? mine[0] : -1;
        [[maybe_unused]] const ssize_t n = ::write(said[1], &probeProcess, sizeof probeProcess);
        ::_exit(0); // no destructor: the game ended by itself
    }
    ::close(said[1]);
    pid_t probeProcess = -1;
    QCOMPARE(::read(said[0], &probeProcess, sizeof probeProcess), ssize_t(sizeof probeProcess));
    ::close(said[0]);
    QCOMPARE(::waitpid(game, nullptr, 0), game);
    QVERIFY(probeProcess > 0);
    // Left without its game, the probe became the test's child (the test takes in orphans), and
    // it was ended, not left to wait for the bus.
    int status = 0;
    const bool reaped =
        QTest::qWaitFor([&] { return ::waitpid(probeProcess, &status, WNOHANG) > 0; }, 20000);
    if (!reaped)
        ::kill(probeProcess, SIGKILL); // not left behind by the test either
    QVERIFY2(reaped, "the probe outlived the game");
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
}

QTEST_GUILESS_MAIN(TestBusProbe)
#include "tst_busprobe.moc"
