// SPDX-License-Identifier: MIT
// The session bus relay against a table of addresses and of buses that answer, answer late, stay
// silent, refuse or misbehave: it must read each address list as libdbus does, pass a client's
// connection on to the bus, and cut it off once the deadline has passed without an answer.
#include "app/busrelay.h"
#include "support/xtools.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvelt;

Q_DECLARE_METATYPE(morvelt::BusAnswer)

namespace morvelt {
char* toString(const std::optional<BusAnswer>& answer)
{
    return qstrdup(!answer                         ? "nothing"
                   : *answer == BusAnswer::Answers ? "Answers"
                   : *answer == BusAnswer::Silent  ? "Silent"
                                                   : "Unreached");
}
} // namespace morvelt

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
            if (kind_ == Late) {
                pumps_.emplace_back([this, fd] { passOnLate(fd); });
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

    // After LateMs, every byte both ways between the client and the real bus.
    void passOnLate(int client)
    {
        for (int waited = 0; waited < LateMs && !stop_; waited += 10)
            ::usleep(10000);
        const int bus = openBus(realBus);
        while (bus >= 0 && !stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {bus, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            char buffer[4096];
            for (int i = 0; i < 2; ++i) {
                if (!p[i].revents)
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(p[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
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

// A client as Qt's libdbus is one: it connects to the address, authenticates and says Hello.
bool registers(const QByteArray& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.constData(), &error);
    const bool ok = c && dbus_bus_register(c, &error);
    dbus_error_free(&error);
    if (c) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
    return ok;
}

} // namespace

class TestBusProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void addresses_data();
    void addresses();
    void everyConnectionOfTheGameReachesTheBus();
    void otherProcessesAreTurnedAway();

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
    QTest::newRow("a unix socket with a full backlog")
        << "unix:path=%FAKE%" << int(FakeBus::FullBacklog) << false << S;
    QTest::newRow("silent on tcp")
        << "tcp:host=127.0.0.1,port=%PORT%" << int(FakeBus::Silent) << false << S;
    QTest::newRow("a tcp bus with a full backlog")
        << "tcp:host=127.0.0.1,port=%PORT%" << int(FakeBus::FullBacklog) << false << S;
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

    // A client through the relay gets as far as the bus lets it, and no further than the
    // deadline: one that waited past it would hold this test until CTest ends it. The times
    // themselves are shown by bench/startup-table.
    SessionBusRelay relay;
    QVERIFY(relay.Start(address.toLocal8Bit(), DeadlineMs));
    QCOMPARE(registers(relay.Address()), answer == BusAnswer::Answers);
    QCOMPARE(relay.Answer(20000), std::optional<BusAnswer>(answer));
}

void TestBusProbe::everyConnectionOfTheGameReachesTheBus()
{
    // A toolkit may connect before Qt does: each connection gets a bus connection of its own.
    SessionBusRelay relay;
    QVERIFY(relay.Start(busAddress_.toLocal8Bit(), DeadlineMs));
    const QString socket = QString::fromLocal8Bit(relay.Address()).section('=', 1);
    const QString folder = QFileInfo(socket).path();
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
    for (int i = 0; i < 3; ++i)
        QVERIFY(registers(relay.Address()));
    QCOMPARE(relay.Answer(0), std::optional<BusAnswer>(BusAnswer::Answers));
    // No more wanted: the socket and its folder go at once, and no client gets in any more.
    relay.StopAccepting();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 20000);
    QVERIFY(!registers(relay.Address()));
}

void TestBusProbe::otherProcessesAreTurnedAway()
{
    // Another process of the same user gets no bus through the relay, which would speak for the
    // game: its connection is closed before it hears a word.
    SessionBusRelay relay;
    QVERIFY(relay.Start(busAddress_.toLocal8Bit(), DeadlineMs));
    const QByteArray address = relay.Address();
    const pid_t other = ::fork();
    if (other == 0)
        ::_exit(registers(address) ? 1 : 0);
    int status = -1;
    QCOMPARE(::waitpid(other, &status, 0), other);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(registers(address)); // the game itself still gets in
}

QTEST_GUILESS_MAIN(TestBusProbe)
#include "tst_busprobe.moc"
