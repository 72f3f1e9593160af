// SPDX-License-Identifier: MIT
// The real program in hard sessions: unusable displays, a command line, a session bus that never
// answers, held and flooded H keys with a slow browser, and a Wayland session under weston.
#include "game/handover.h"
#include "support/xtools.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace xtools;

namespace {

QString binary()
{
    return QString::fromLocal8Bit(qgetenv("MORVELT_BINARY"));
}

// The test's environment without any choice of display, bus or platform; `changes` then set
// ("NAME=value") or remove ("NAME") variables.
QProcessEnvironment sessionEnvironment(const QStringList& changes)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS",
          "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString& change : changes) {
        if (change.contains('='))
            env.insert(change.section('=', 0, 0), change.section('=', 1));
        else
            env.remove(change);
    }
    return env;
}

// The program (or the bare Qt program beside it), started with its own environment; killed
// when the test leaves.
struct ProgramProcess : OwnedProcess {
    explicit ProgramProcess(const QStringList& changes, const QStringList& args = {},
                            const QString& program = binary())
    {
        process.setProcessEnvironment(sessionEnvironment(changes));
        process.start(program, args);
    }
    QStringList errorLines()
    {
        const QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
};

// A display number with no X server (no socket, no lock file).
int freeDisplay(int from)
{
    int n = from;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
        ++n;
    return n;
}

// An X display on the loopback address whose TCP port is bound but takes no connections: a
// connection to it is refused for as long as this holds the port, whatever else runs here.
struct RefusingDisplay {
    explicit RefusingDisplay(int from)
    {
        for (int n = from; n < from + 100 && socket < 0; ++n) {
            socket = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (socket >= 0
                && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address)
                       == 0) {
                display = n;
            } else if (socket >= 0) {
                ::close(socket);
                socket = -1;
            }
        }
    }
    ~RefusingDisplay()
    {
        if (socket >= 0)
            ::close(socket);
    }
    RefusingDisplay(const RefusingDisplay&) = delete;
    RefusingDisplay& operator=(const RefusingDisplay&) = delete;
    int socket = -1;
    int display = -1;
};

// xdotool on another X display than the test's own.
QString xdoOn(const QString& display, const QStringList& args, int timeoutMs = 20000)
{
    RunIn in;
    in.env.insert(QStringLiteral("DISPLAY"), display);
    const Ended e = runToEnd(QStringLiteral("xdotool"), args, timeoutMs, in);
    if (!e.finished || e.exitCode != 0) {
        qWarning("xdotool %s: %s", qPrintable(args.join(' ')), e.err.constData());
        return {};
    }
    return e.out;
}

// A process of the test (a server, a monitor), asked to end when the test leaves.
struct Helper : OwnedProcess {
    Helper() : OwnedProcess(5000) {}
};

// The top of the main window: both help labels, which any style sheet, mirroring or other face
// would change.
QImage helpArea(const QString& window)
{
    const QRect r = windowGeometry(window);
    return screenshot().copy(r.x(), r.y(), r.width(), 80);
}

// The game with a browser that records each address handed over and then takes 30 s to start;
// the start-up message closed and the main window focused (a step that fails has failed the
// test, and `main` is empty). A connection of the test's own hears the key events that the X
// server sends the main window, with the server's times. The browsers end with the fixture:
// each stops waiting once the fixture's folder is gone, and the fixture ends those it knows of.
struct GameWithSlowBrowser {
    GameWithSlowBrowser() : keys(xcb_connect(nullptr, nullptr))
    {
        const QString script = dir.filePath(QStringLiteral("xdg-open"));
        QFile f(script);
        const QByteArray folder = dir.path().toLocal8Bit();
        if (f.open(QIODevice::WriteOnly))
            f.write("#!/bin/sh\necho $$ >>'" + folder + "/browsers'\nprintf '%s\\n' \"$1\" >>'"
                    + record.toLocal8Bit() + "'\ni=0\nwhile [ -d '" + folder
                    + "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n");
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        game = std::make_unique<ProgramProcess>(QStringList{
            "QT_QPA_PLATFORM=xcb", "PATH=" + dir.path() + ':' + qEnvironmentVariable("PATH")});
        openMainWindow(game->process, main);
        if (main.isEmpty())
            return;
        const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_change_window_attributes(keys, main.toUInt(), XCB_CW_EVENT_MASK, &mask);
        roundTrip(); // in force before the first key
    }
    ~GameWithSlowBrowser()
    {
        game.reset(); // no more browsers start
        QFile f(dir.filePath(QStringLiteral("browsers")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : f.readAll().split('\n'))
                if (pid.toInt() > 0)
                    ::kill(pid.toInt(), SIGTERM);
        xcb_disconnect(keys);
    }
    GameWithSlowBrowser(const GameWithSlowBrowser&) = delete;
    GameWithSlowBrowser& operator=(const GameWithSlowBrowser&) = delete;
    // The number of hand-overs so far.
    int handOvers() const
    {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    // The browsers started so far, also those that have not written their line yet: each runs
    // its script for 30 s.
    int browsersStarted() const
    {
        const QByteArray script = dir.filePath(QStringLiteral("xdg-open")).toLocal8Bit();
        int started = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly)
                && cmdline.readAll().split('\0').contains(script))
                ++started;
        }
        return started;
    }
    // E shows the settings: once they are there, the game has handled every key before E, and
    // every browser it started has started.
    bool settingsShown() const
    {
        return xdo({"key", "e"}) && !findWindow(QStringLiteral("Einstellungen")).isEmpty();
    }

    // The key events of H that the main window was sent so far (the first key a row presses
    // is H), at the X server's times.
    struct KeyH {
        bool down;
        quint64 time;
    };
    QList<KeyH> heardH()
    {
        roundTrip(); // every event the server sent before now has arrived
        while (xcb_generic_event_t* event = xcb_poll_for_event(keys)) {
            const uint8_t type = event->response_type & 0x7f;
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                && (keyH_ == 0 || key->detail == keyH_)) {
                keyH_ = key->detail;
                heard_.append({type == XCB_KEY_PRESS, key->time});
            }
            std::free(event);
        }
        return heard_;
    }
    // How long the X server has gone on repeating the held H, by its clock.
    qint64 heldForMs()
    {
        const QList<KeyH> keys = heardH();
        return keys.isEmpty() ? 0 : qint64(keys.last().time - keys.first().time);
    }

    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("handed-over"));
    std::unique_ptr<ProgramProcess> game;
    QString main; // empty when the game did not get that far
    xcb_connection_t* keys;

private:
    void roundTrip()
    {
        std::free(xcb_get_input_focus_reply(keys, xcb_get_input_focus(keys), nullptr));
    }

    xcb_keycode_t keyH_ = 0;
    QList<KeyH> heard_;
};

// How many presses in these key events of H start the browser, as the game's rule decides. The
// events are taken as they reach the game: Qt passes a key-up on only when its key is down
// (xdotool sends one before each press, too).
int browserStartsByTheRule(const QList<GameWithSlowBrowser::KeyH>& keys)
{
    morvelt::HandOverRule rule;
    int starts = 0;
    bool down = false;
    for (const GameWithSlowBrowser::KeyH& key : keys) {
        if (!key.down && down)
            rule.Released('h', key.time);
        else if (key.down && rule.Pressed(false, key.time) && rule.StartsBrowser(key.time))
            ++starts;
        down = key.down;
    }
    return starts;
}

// A session bus that keeps silent on each connection for a while, then passes every byte on
// to a real bus; served by threads of its own, whatever the test waits for meanwhile.
struct LateBus {
    LateBus(const QString& where, const QString& realBus, int lateMs)
        : path(where), real(realBus.toLocal8Bit()), late(lateMs)
    {
        const sockaddr_un addr = address(path.toLocal8Bit());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 16);
        accepting = std::thread([this] {
            while (!stop) {
                pollfd p{listener, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1)
                    if (const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                        links.emplace_back([this, fd] { passOn(fd); });
            }
        });
    }
    ~LateBus()
    {
        stop = true;
        accepting.join();
        for (std::thread& link : links)
            link.join();
        ::close(listener);
    }
    LateBus(const LateBus&) = delete;
    LateBus& operator=(const LateBus&) = delete;

    static sockaddr_un address(const QByteArray& where)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, where.constData(), sizeof addr.sun_path);
        return addr;
    }
    void passOn(int client)
    {
        QElapsedTimer waited;
        waited.start();
        while (!stop && waited.elapsed() < late)
            ::usleep(10000);
        const sockaddr_un addr = address(real);
        const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool open = ::connect(bus, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        while (open && !stop) {
            pollfd p[2] = {{client, POLLIN, 0}, {bus, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            char buffer[4096];
            for (int i = 0; i < 2 && open; ++i) {
                if (!p[i].revents)
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                open = n > 0 && ::send(p[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL) == n;
            }
        }
        ::close(bus);
        ::close(client);
    }

    const QString path;
    const QByteArray real;
    const int late;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread accepting;
    std::vector<std::thread> links; // touched by the accepting thread only, until it is joined
};

} // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unusableDisplay_data();
    void unusableDisplay();
    void missingX11Plugin_data();
    void missingX11Plugin();
    void eightBitDisplay();
    void makeRunSaysTheSameLine();
    void commandLineIsIgnored_data();
    void commandLineIsIgnored();
    void silentSessionBus_data();
    void silentSessionBus();
    void answeringBusKeepsTheBridge_data();
    void answeringBusKeepsTheBridge();
    void browserGetsTheGamesOwnEnvironment();
    void heldHHandsOverOnce();
    void burstOfHLeavesTheGameAnswering();
    void waylandSessionRunsThroughXWayland();
    void focusReturnsThroughXWayland();
    void maximiseButtonOnWaylandKeepsTheGame();

private:
    QImage reference_;
    QTemporaryDir scratch_; // files the rows name, gone with the test
    RefusingDisplay refusing_{70};
};

void TestSession::initTestCase()
{
    QVERIFY2(!binary().isEmpty(), "MORVELT_BINARY names the program under test");
    QVERIFY2(!run("xdotool", {"version"}).isNull(), "xdotool is needed");
}

void TestSession::unusableDisplay_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("withoutWaylandPlugin");

    const QString none = QStringLiteral(":%1").arg(freeDisplay(60));
    QTest::newRow("no server on DISPLAY")
        << QStringList{"DISPLAY=" + none}
        << QStringLiteral("morvelt: cannot open the X display \"%1\" (DISPLAY)").arg(none) << false;
    QTest::newRow("DISPLAY=not-a-display")
        << QStringList{"DISPLAY=not-a-display"}
        << QStringLiteral("morvelt: cannot open the X display \"not-a-display\"") << false;
    // A display on the loopback address whose port nothing listens on: the connection is refused.
    QVERIFY(refusing_.display >= 0);
    const int tcp = refusing_.display;
    QTest::newRow("remote display that refuses")
        << QStringList{QStringLiteral("DISPLAY=127.0.0.1:%1").arg(tcp)}
        << QStringLiteral("morvelt: cannot open the X display \"127.0.0.1:%1\"").arg(tcp) << false;
    QTest::newRow("WAYLAND_DISPLAY alone, no compositor")
        << QStringList{"DISPLAY", "WAYLAND_DISPLAY=morvelt-no-compositor",
                       "XDG_RUNTIME_DIR=" + scratch_.path()}
        << QStringLiteral("morvelt: cannot open the Wayland display \"morvelt-no-compositor\"")
        << false;
    QTest::newRow("WAYLAND_DISPLAY alone without the Wayland plugin")
        << QStringList{"DISPLAY", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland",
                       "XDG_RUNTIME_DIR=" + scratch_.path()}
        << QStringLiteral(
               "morvelt: cannot open the Wayland display \"wayland-0\" (WAYLAND_DISPLAY); check "
               "that the compositor runs and the Qt Wayland plugin is installed")
        << true;
    QTest::newRow("QT_QPA_PLATFORM names no plugin")
        << QStringList{"QT_QPA_PLATFORM=no-such-platform"}
        << QStringLiteral("morvelt: QT_QPA_PLATFORM=no-such-platform names no window system "
                          "that Qt knows here")
        << false;
    QTest::newRow("no display at all")
        << QStringList{"DISPLAY"}
        << QStringLiteral("morvelt: no display found (DISPLAY is not set)") << false;
}

void TestSession::unusableDisplay()
{
    QFETCH(QStringList, env);
    QFETCH(QString, line);
    QFETCH(bool, withoutWaylandPlugin);

    QString program = binary();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (withoutWaylandPlugin) {
        // A copy of the program whose qt.conf names a plugin folder with the X11 plugin only.
        program = dir.filePath(QStringLiteral("morvelt"));
        QVERIFY(QFile::copy(binary(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("plugins/platforms")));
        const QString xcb =
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqxcb.so");
        QVERIFY(QFile::exists(xcb));
        QVERIFY(QFile::link(xcb, dir.filePath(QStringLiteral("plugins/platforms/libqxcb.so"))));
        QFile conf(dir.filePath(QStringLiteral("qt.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Paths]\nPlugins = " + dir.filePath(QStringLiteral("plugins")).toLocal8Bit()
                   + "\n");
    }
    ProgramProcess game(env, {}, program);
    QVERIFY(game.process.waitForFinished(60000));
    const QStringList lines = game.errorLines();
    QCOMPARE(game.process.exitStatus(), QProcess::NormalExit); // no abort, so no core
    QCOMPARE(game.process.exitCode(), 1);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(line), qPrintable(lines[0]));
}

void TestSession::missingX11Plugin_data()
{
    QTest::addColumn<QByteArray>("plugin"); // what platforms/libqxcb.so holds; empty: no file
    QTest::newRow("empty plugin folder") << QByteArray();
    QTest::newRow("broken plugin file") << QByteArray("not a library\n");
}

void TestSession::missingX11Plugin()
{
    QFETCH(QByteArray, plugin);
    // A copy of the program whose qt.conf names a plugin folder without a working X11 plugin,
    // on the test's own display, which works.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("morvelt"));
    QVERIFY(QFile::copy(binary(), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("plugins/platforms")));
    if (!plugin.isEmpty()) {
        QFile broken(dir.filePath(QStringLiteral("plugins/platforms/libqxcb.so")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(plugin);
    }
    QFile conf(dir.filePath(QStringLiteral("qt.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPlugins = " + dir.filePath(QStringLiteral("plugins")).toLocal8Bit()
               + "\n");
    conf.close();

    ProgramProcess game({"DISPLAY=" + qEnvironmentVariable("DISPLAY")}, {}, program);
    QVERIFY(game.process.waitForFinished(60000));
    const QStringList lines = game.errorLines();
    QCOMPARE(game.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.process.exitCode(), 1);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QStringLiteral(
                 "morvelt: the Qt platform plugin for X11 (xcb) is missing or broken; "
                 "install the Debian package qt6-qpa-plugins (Qt: Could not find")),
             qPrintable(lines[0]));
}

void TestSession::eightBitDisplay()
{
    // An X server of its own with 8 bits per pixel; it names its display once it listens.
    Helper xvfb;
    xvfb.process.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-screen", "0", "640x480x8", "-nolisten", "tcp"});
    QVERIFY(xvfb.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.process.canReadLine(), 20000);
    const QString display = ':' + QString::fromLatin1(xvfb.process.readLine()).trimmed();

    ProgramProcess game({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    QVERIFY(game.process.waitForFinished(30000));
    QCOMPARE(game.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.process.exitCode(), 1);
    // The program's own line, once, and none of Qt's complaints about painting.
    const QStringList lines = game.errorLines();
    QCOMPARE(
        lines.filter(QRegularExpression(QStringLiteral("^morvelt:"))),
        QStringList{
            QStringLiteral(
                "morvelt: the display \"%1\" has 8-bit colour, which the game cannot paint on; "
                "use a display with 16-bit colour or more (for Xvfb: -screen 0 1024x768x24).")
                .arg(display)});
    QVERIFY2(lines.filter(QStringLiteral("QPainter")).isEmpty(), qPrintable(lines.join('\n')));
}

void TestSession::makeRunSaysTheSameLine()
{
    const QString source = qEnvironmentVariable("MORVELT_SOURCE_DIR");
    const QString build = qEnvironmentVariable("MORVELT_BUILD_DIR");
    if (source.isEmpty() || build.isEmpty())
        QSKIP("MORVELT_SOURCE_DIR and MORVELT_BUILD_DIR name the tree that make run uses");
    const Ended make =
        runToEnd(QStringLiteral("make"), {"-s", "-C", source, "run", "BUILD=" + build}, 300000,
                 {sessionEnvironment({"DISPLAY=not-a-display"}), {}});
    QVERIFY(make.finished);
    const QString out = make.printed();
    QVERIFY2(make.exitCode != 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("morvelt: cannot open the X display \"not-a-display\"")),
             qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("Reinstalling"))
                 && !out.contains(QStringLiteral("Aborted"))
                 && !out.contains(QStringLiteral("core dumped")),
             qPrintable(out));
}

void TestSession::commandLineIsIgnored_data()
{
    QTest::addColumn<QStringList>("args");
    const QString sheet = scratch_.filePath(QStringLiteral("sheet.qss"));
    QFile f(sheet);
    if (f.open(QIODevice::WriteOnly))
        f.write("QLabel { color: red; background: yellow; }\n");
    QTest::newRow("-stylesheet FILE") << QStringList{"-stylesheet", sheet};
    QTest::newRow("-reverse") << QStringList{"-reverse"};
    QTest::newRow("-qwindowtitle") << QStringList{"-qwindowtitle", "Renamed"};
    QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"};
    QTest::newRow("a plain word") << QStringList{"word"};
}

void TestSession::commandLineIsIgnored()
{
    QFETCH(QStringList, args);
    if (reference_.isNull()) {
        ProgramProcess plain({"QT_QPA_PLATFORM=xcb"});
        const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
        QVERIFY(!main.isEmpty());
        QVERIFY(xdo({"windowfocus", "--sync", main}));
        QVERIFY(xdo({"key", "p"}));
        // Drawn: the labels' black text on the window's face.
        const auto drawn = [](const QImage& area) {
            bool text = false, face = false;
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    ((area.pixel(x, y) & 0xFFFFFF) == 0 ? text : face) = true;
            return text && face;
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawn(reference_ = helpArea(main)), 20000);
    }
    ProgramProcess game({"QT_QPA_PLATFORM=xcb"}, args);
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY2(!main.isEmpty(),
             "the start-up message and the main window appear with their own titles");
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "p"}));
    QTRY_COMPARE_WITH_TIMEOUT(helpArea(main), reference_, 20000);
    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitCode(), 0);
    // The program's own line, once (Qt may add warnings of its own, such as a missing
    // XDG_RUNTIME_DIR).
    const QStringList own =
        game.errorLines().filter(QRegularExpression(QStringLiteral("^morvelt:")));
    QCOMPARE(own, QStringList{QStringLiteral("morvelt: the command line is ignored.")});
}

void TestSession::silentSessionBus_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP
    QTest::newRow("unix socket") << false << QString();
    QTest::newRow("tcp on the loopback address") << true << QString();
    // Qt chooses the gtk3 platform theme there, and GTK connects to the bus while Qt starts.
    QTest::newRow("unix socket, GNOME") << false << QStringLiteral("GNOME");
}

void TestSession::silentSessionBus()
{
    QFETCH(bool, tcp);
    QFETCH(QString, desktop);
    // A bus that takes every connection and never says a word.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer local;
    QTcpServer network;
    QString address;
    if (tcp) {
        QVERIFY(network.listen(QHostAddress::LocalHost));
        address = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(network.serverPort());
    } else {
        const QString path = dir.filePath(QStringLiteral("bus"));
        QVERIFY(local.listen(path));
        address = QStringLiteral("unix:path=") + path;
    }
    QStringList env{"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + address};
    if (!desktop.isEmpty())
        env << "XDG_CURRENT_DESKTOP=" + desktop;
    ProgramProcess game(env);
    QVERIFY2(!findWindow(QStringLiteral("Information"), 30000).isEmpty(),
             "the start-up message appears");
    if (tcp) {
        QVERIFY(network.waitForNewConnection(10000));
        return;
    }
    // The game asked the bus, but only from its probe: no connection of the game's own process
    // waits for the bus. Every connection made before the window showed is queued by now.
    QList<pid_t> peers;
    while (local.hasPendingConnections() || local.waitForNewConnection(0)) {
        ucred peer{};
        socklen_t length = sizeof peer;
        QLocalSocket* link = local.nextPendingConnection();
        QVERIFY(::getsockopt(int(link->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length)
                == 0);
        peers << peer.pid;
    }
    QVERIFY2(!peers.isEmpty(), "the bus was asked");
    QVERIFY2(!peers.contains(pid_t(game.process.processId())),
             "the game itself connected to the silent bus");
}

void TestSession::answeringBusKeepsTheBridge_data()
{
    QTest::addColumn<int>("lateMs"); // how long the bus keeps silent on each connection
    QTest::newRow("answers at once") << 0;
    // Later than the game waited for a bus before, sooner than a login may take.
    QTest::newRow("answers after 1.5 s") << 1500;
}

void TestSession::answeringBusKeepsTheBridge()
{
    QFETCH(int, lateMs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real"));
    Helper bus;
    bus.process.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1",
                                                      "--address=unix:path=" + real});
    QVERIFY2(bus.process.waitForStarted(), "dbus-daemon is needed");
    QTRY_VERIFY_WITH_TIMEOUT(bus.process.canReadLine(), 20000);
    Helper monitor;
    monitor.process.setProcessChannelMode(QProcess::MergedChannels);
    monitor.process.start(QStringLiteral("dbus-monitor"), {"--address", "unix:path=" + real});
    QVERIFY(monitor.process.waitForStarted());
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += QString::fromLocal8Bit(monitor.process.readAll())).contains("NameAcquired"),
        20000);

    // The game's bus: each connection is passed on to the real bus after lateMs.
    LateBus late(dir.filePath(QStringLiteral("late")), real, lateMs);
    ProgramProcess game({"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + late.path});
    QVERIFY(!findWindow(QStringLiteral("Information"), 30000).isEmpty());
    // Qt's accessibility bridge watches the bus for the accessibility service.
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += QString::fromLocal8Bit(monitor.process.readAll())).contains("arg0='org.a11y.Bus'"),
        20000);
    // And the game did not give the bus up.
    QVERIFY(!game.process.readAllStandardError().contains("did not answer"));
}

void TestSession::browserGetsTheGamesOwnEnvironment()
{
    // A silent bus, which the game leaves out for itself: the browser it starts still gets the
    // session the game was started in.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer silent;
    QVERIFY(silent.listen(dir.filePath(QStringLiteral("bus"))));
    const QString address = QStringLiteral("unix:path=") + silent.fullServerName();
    const QString record = dir.filePath(QStringLiteral("browser-env"));
    const QString script = dir.filePath(QStringLiteral("xdg-open"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-unset}\" >>'"
            + record.toLocal8Bit() + "'\n");
    f.close();
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ProgramProcess game({"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + address,
                         "PATH=" + dir.path() + ':' + qEnvironmentVariable("PATH")});
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information"), 30000));
    QVERIFY(!main.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "h"}));
    QFile seen(record);
    QTRY_VERIFY_WITH_TIMEOUT(seen.exists() && seen.size() > 0, 20000);
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(seen.readAll()).trimmed(), address);
    // The game said once that it left the bus out (read as it comes: the game still runs).
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromLocal8Bit(game.process.readAllStandardError())).contains('\n'), 20000);
    const QStringList own = err.split('\n').filter(QRegularExpression(QStringLiteral("^morvelt:")));
    QCOMPARE(own, QStringList{QStringLiteral(
                      "morvelt: the session bus (DBUS_SESSION_BUS_ADDRESS) did not answer "
                      "within 1700 ms; the game runs without it, so without accessibility.")});
}

void TestSession::heldHHandsOverOnce()
{
    GameWithSlowBrowser g;
    if (QTest::currentTestFailed())
        return;
    QVERIFY(g.dir.isValid());
    // Held until the X server has repeated it for a second and a half: past the burst's second,
    // so only the rule of the held key keeps its repeats from handing over again.
    QVERIFY(xdo({"keydown", "h"}));
    QTRY_VERIFY_WITH_TIMEOUT(g.heldForMs() >= 1500, 20000);
    QVERIFY(xdo({"keyup", "h"}));
    QVERIFY2(g.settingsShown(), "E after the hold shows the settings");
    QCOMPARE(g.browsersStarted(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(g.handOvers(), 1, 20000);
    QFile f(g.record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("http://"));
}

void TestSession::burstOfHLeavesTheGameAnswering()
{
    GameWithSlowBrowser g;
    if (QTest::currentTestFailed())
        return;
    QVERIFY(g.dir.isValid());
    QStringList burst{"key", "--delay", "0"};
    for (int i = 0; i < 200; ++i)
        burst << QStringLiteral("h");
    QVERIFY(xdo(burst));
    QTRY_VERIFY_WITH_TIMEOUT(g.handOvers() >= 1, 20000);

    // Paused by H; P resumes at once: the snake moves on within a few ticks.
    const QRect window = windowGeometry(g.main);
    const QPoint origin = findPlayfield(screenshot(), window);
    QVERIFY(origin.x() >= 0);
    const QImage paused = screenshot().copy(QRect(origin, QSize(270, 200)));
    QElapsedTimer resumed;
    QVERIFY(xdo({"key", "p"}));
    resumed.start();
    QTRY_VERIFY_WITH_TIMEOUT(screenshot().copy(QRect(origin, QSize(270, 200))) != paused, 5000);
    const qint64 movedAfter = resumed.elapsed();

    // The browser starts exactly as often as the rule says for the presses as the X server
    // timed them (once, unless the burst was stretched past a second and paused for longer than
    // a held key's repeat).
    QVERIFY2(g.settingsShown(), "E after the burst shows the settings");
    const QList<GameWithSlowBrowser::KeyH> keys = g.heardH();
    QCOMPARE(std::count_if(keys.begin(), keys.end(), [](const auto& key) { return key.down; }),
             200);
    const int starts = browserStartsByTheRule(keys);
    qInfo("the snake moved %lld ms after P; 200 presses in %lld ms of the server's time, %d "
          "browser starts by the rule",
          movedAfter, qint64(keys.last().time - keys.first().time), starts);
    QCOMPARE(g.browsersStarted(), starts);
    QTRY_COMPARE_WITH_TIMEOUT(g.handOvers(), starts, 20000);
}

// weston as a Wayland session has it: on its headless backend, or on its X11 backend as a
// window of the test's own X server, where weston has a keyboard and a pointer that xdotool
// drives and gives them to the windows it activates; with XWayland for X programs, or without.
// No fading or zooming: what the screen shows is still once it has changed.
struct Weston {
    enum Backend { Headless, OnTestServer };
    enum Programs { WithXWayland, WaylandOnly };
    explicit Weston(Backend backend, Programs programs = WithXWayland)
    {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(QStringLiteral("/tmp/.X11-unix")); // where XWayland puts its socket
        const QString log = runtime.filePath(QStringLiteral("weston.log"));
        const QString config = runtime.filePath(QStringLiteral("weston.ini"));
        QFile ini(config);
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write("[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\n"
                  "focus-animation=none\n");
        ini.close();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcessEnvironment westonEnv = env;
        env.remove(QStringLiteral("DISPLAY"));
        if (backend == Headless)
            westonEnv.remove(QStringLiteral("DISPLAY"));
        QStringList args{backend == Headless ? "--backend=headless-backend.so"
                                             : "--backend=x11-backend.so",
                         "--socket=" + socket,
                         "--width=1024",
                         "--height=768",
                         "--use-pixman",
                         "--debug", // weston-screenshooter's protocol
                         "--idle-time=0",
                         "--config=" + config,
                         "--log=" + log};
        if (programs == WithXWayland)
            args << QStringLiteral("--xwayland");
        weston.process.setProcessEnvironment(westonEnv);
        weston.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        weston.process.start(QStringLiteral("weston"), args);
        if (!weston.process.waitForStarted())
            return;
        QElapsedTimer waited;
        waited.start();
        if (programs == WaylandOnly) {
            while (!QFile::exists(runtime.filePath(socket)) && !waited.hasExpired(30000))
                QTest::qWait(50);
            up = QFile::exists(runtime.filePath(socket));
            return;
        }
        // weston names the X display of its XWayland in its log.
        while (display.isEmpty() && !waited.hasExpired(30000)) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                display = QRegularExpression(QStringLiteral("xserver listening on display (:\\d+)"))
                              .match(QString::fromLocal8Bit(f.readAll()))
                              .captured(1);
            if (display.isEmpty())
                QTest::qWait(50);
        }
        up = !display.isEmpty();
    }
    // The session as GNOME or Plasma sets it up: both displays, no platform chosen.
    QStringList session() const
    {
        return {"WAYLAND_DISPLAY=" + socket, "DISPLAY=" + display, "XDG_SESSION_TYPE=wayland",
                "XDG_RUNTIME_DIR=" + runtime.path()};
    }
    // The main window, once the start-up message is closed; empty if it never shows. Keys go to
    // the window itself: weston's XWayland passes the X test extension's keys only to the
    // window that weston has given the keyboard, in its own time.
    QString closeStartupMessage() const
    {
        const QString box = findWindow(QStringLiteral("Information"), 60000, display);
        if (box.isEmpty())
            return {};
        QString main;
        for (int attempt = 0; attempt < 5 && main.isEmpty(); ++attempt) {
            xdoOn(display, {"key", "--window", box, "Return"}); // its release may find the box gone
            main = findWindow(QString::fromUtf8(morvelt::build::WindowCaption), 10000, display);
        }
        return main;
    }

    QTemporaryDir runtime;
    const QString socket = QStringLiteral("morvelt-test");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Helper weston;
    bool up = false; // weston takes clients (and its XWayland has named its display)
    QString display; // XWayland's; empty without it
};

void TestSession::waylandSessionRunsThroughXWayland()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
        QFAIL("weston and Xwayland are needed");
    Weston weston(Weston::Headless);
    QVERIFY2(weston.up, "weston starts XWayland");
    const QString& display = weston.display;
    const QString& socket = weston.socket;
    const QTemporaryDir& runtime = weston.runtime;
    const QProcessEnvironment& env = weston.env;

    ProgramProcess game(weston.session());
    // The windows are X windows of XWayland: the game runs there.
    const QString main = weston.closeStartupMessage();
    QVERIFY2(!main.isEmpty(), "the start-up message and the main window are windows of XWayland");

    // What weston shows: its own screenshots of the output, taken until one holds the playfield
    // with at least five cells of the snake.
    QProcessEnvironment shooterEnv = env;
    shooterEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    const QDir shots(runtime.filePath(QStringLiteral("shots")));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    QImage shot;
    QPoint origin(-1, -1);
    int snake = 0;
    QElapsedTimer waited;
    waited.start();
    while (snake < 5 && !waited.hasExpired(60000)) {
        QVERIFY(
            runToEnd(QStringLiteral("weston-screenshooter"), {}, 30000, {shooterEnv, shots.path()})
                .finished);
        const QStringList pngs = shots.entryList({QStringLiteral("*.png")});
        QCOMPARE(pngs.size(), 1);
        shot = QImage(shots.filePath(pngs[0])).convertToFormat(QImage::Format_RGB32);
        const QString keep = qEnvironmentVariable("MORVELT_SCREENSHOT_DIR");
        if (!keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(QStringLiteral("weston.png")));
            QFile::copy(shots.filePath(pngs[0]), QDir(keep).filePath(QStringLiteral("weston.png")));
        }
        QVERIFY(QFile::remove(shots.filePath(pngs[0])));
        QCOMPARE(shot.size(), QSize(1024, 768));
        origin = findPlayfield(shot, shot.rect());
        snake = 0;
        if (origin.x() >= 0)
            for (int x = 0; x < 270; x += 10)
                snake += rgb(shot, origin.x() + x, origin.y() + 100) == White;
    }
    QVERIFY2(origin.x() >= 0, "weston shows the playfield");
    QVERIFY2(snake >= 5,
             qPrintable(QStringLiteral("%1 cells of the snake after a minute").arg(snake)));

    // The press of B ends the program, so xdotool's release may find no window: not looked at.
    xdoOn(display, {"key", "--window", main, "b"});
    QVERIFY(game.process.waitForFinished(20000));
    QCOMPARE(game.process.exitCode(), 0);
}

// Through XWayland the X focus is on the main window after the start-up message, the question
// at game over, the settings and the link dialog. Keys are pressed as a player's keyboard would:
// weston (on its X11 backend, which has a keyboard) gives them to the window it has activated.
// weston alone chooses that window: it undoes an X program's own focus requests
// (XSetInputFocus, _NET_ACTIVE_WINDOW), and when a dialog closes it activates the window below.
void TestSession::focusReturnsThroughXWayland()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
        QFAIL("weston and Xwayland are needed");
    Weston weston(Weston::OnTestServer);
    QVERIFY2(weston.up, "weston starts XWayland");
    const auto focus = [&] { return xdoOn(weston.display, {"getwindowfocus"}); };
    const auto press = [&](const QStringList& keys) {
        return !xdoOn(weston.display, QStringList{"key"} + keys).isNull();
    };
    // xdotool ends its whole search on a window that goes away under it (the box just closed):
    // such a search is asked again.
    const auto shown = [&](const QString& title, int timeoutMs) {
        return findWindow(title, timeoutMs, weston.display);
    };
    const auto gone = [&](const QString& title) { return windowGone(title, weston.display); };
    ProgramProcess game(weston.session());
    const QString box = shown(QStringLiteral("Information"), 60000);
    QVERIFY(!box.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(focus(), box, 20000);
    QVERIFY(press({"Return"}));
    const QString main = shown(QString::fromUtf8(morvelt::build::WindowCaption), 20000);
    QVERIFY(!main.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(focus(), main, 10000);

    // The question at game over, answered "Nein". weston shows XWayland's windows at their
    // places in its window, in the corner of the test's screen, once it has drawn them.
    QTRY_VERIFY_WITH_TIMEOUT(
        findPlayfield(screenshot(), windowGeometry(main, weston.display)).x() >= 0, 30000);
    QVERIFY2(pauseWithFoodAhead(main, 400, weston.display),
             "a new game put its food ahead of the snake");
    QVERIFY(press({"p"}));
    const QString question = shown(QStringLiteral("Bestätigung"), 60000);
    QVERIFY2(!question.isEmpty(), "game over with points asks");
    QTRY_COMPARE_WITH_TIMEOUT(focus(), question, 10000);
    QVERIFY(press({"Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(gone(QStringLiteral("Bestätigung")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), main, 10000);

    // The settings, closed with "OK" after choosing "manuellen Link anzeigen".
    QVERIFY(press({"e"}));
    const QString settings = shown(QStringLiteral("Einstellungen"), 20000);
    QVERIFY(!settings.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(focus(), settings, 10000);
    QVERIFY(press({"Tab", "Down", "Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(gone(QStringLiteral("Einstellungen")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), main, 10000);

    // The link dialog, closed with "Abbrechen".
    QVERIFY(press({"h"}));
    const QString link = shown(QStringLiteral("Link zur Highscore"), 20000);
    QVERIFY(!link.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(focus(), link, 10000);
    QVERIFY(press({"Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(gone(QStringLiteral("Link zur Highscore")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), main, 10000);

    // The press of B ends the program.
    QVERIFY(press({"b"}));
    QVERIFY(game.process.waitForFinished(20000));
    QCOMPARE(game.process.exitCode(), 0);
}

// The part of the screen that differs from `background`, below weston's panel (whose clock
// changes).
static QRect changedArea(const QImage& shot, const QImage& background)
{
    QRect changed;
    for (int y = 40; y < qMin(shot.height(), background.height()); ++y)
        for (int x = 0; x < qMin(shot.width(), background.width()); ++x)
            if (shot.pixel(x, y) != background.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// On Wayland itself, where the compositor leaves the title bars to the programs, Qt 6.4 would
// draw a maximise button on every window, and weston maximises a fixed-size window when it is
// clicked. The game's windows draw their own bars, with no maximise button: a click where Qt's
// was only takes hold of the bar, and the close button closes the box. weston's X11 backend runs
// as a window on the test's own X server, which takes xdotool's pointer and keys.
void TestSession::maximiseButtonOnWaylandKeepsTheGame()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QFAIL("weston is needed");
    Weston weston(Weston::OnTestServer, Weston::WaylandOnly);
    QVERIFY2(weston.up, "weston takes clients");
    const QString& socket = weston.socket;
    const QTemporaryDir& runtime = weston.runtime;
    // weston draws its own pointer into its output; kept in its corner, it stays off the windows.
    QVERIFY(xdo({"mousemove", "1020", "764"}));
    // The desktop as weston has drawn it, before any window: its background no longer changes.
    QImage background;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage shot = screenshot().copy(0, 0, 1024, 768);
            // Black until the shell has drawn the panel and the background, at once.
            const bool settled = shot.pixel(512, 400) != qRgb(0, 0, 0)
                                 && shot.pixel(5, 5) != qRgb(0, 0, 0) && shot == background;
            background = shot;
            return settled;
        }(),
        30000);

    // The Wayland protocol log shows the requests the click makes.
    QStringList environment{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket,
                            "XDG_SESSION_TYPE=wayland", "XDG_RUNTIME_DIR=" + runtime.path(),
                            "WAYLAND_DEBUG=client"};
    // Under the sanitizers, what Qt's Wayland plugin keeps until exit is suppressed by library,
    // which needs each allocation's whole stack, not the fast unwinder's first frames.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        environment << "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS")
                           + ":fast_unwind_on_malloc=0";
    ProgramProcess game(environment);
    QByteArray protocol;
    const auto read = [&] { protocol += game.process.readAllStandardError(); };
    // The start-up message with its title bar: where it has settled on the screen.
    QRect box;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QRect now = changedArea(screenshot(), background);
            const bool settled = now.width() > 100 && now.width() < 600 && now == box;
            box = now;
            return settled;
        }(),
        30000);

    // Where Qt's title bar (30 pixels high, buttons of 18 pixels with 5 between them, the close
    // button 8 pixels from the right edge) has its maximise button, left of the close button.
    const QPoint maximise(box.right() + 1 - 8 - 18 - 5 - 18 + 9, box.top() + 6 + 9);
    QVERIFY(xdo({"mousemove", QString::number(maximise.x()), QString::number(maximise.y())}));
    // The click once the pointer has reached the box (weston sends it in) and rests on the button.
    read();
    const qsizetype moved = protocol.size();
    // weston's X11 backend sometimes takes no pointer from the X test extension at all (its
    // own pointer stays in the corner): then its input cannot be driven, and the click not made.
    if (!QTest::qWaitFor(
            [&] {
                read();
                return protocol.indexOf(".enter(", moved) >= 0
                       || protocol.indexOf(".motion(", moved) >= 0;
            },
            30000))
        QSKIP("weston passed no pointer motion on to the game; "
              "its input cannot be driven in this run");
    QVERIFY(xdo({"click", "1"}));
    // The press has reached the game once it asks weston to move the box (its own bar) or, on
    // Qt's bar, once the release asks weston to maximise it.
    QTRY_VERIFY_WITH_TIMEOUT((read(), protocol.indexOf(".move(", moved) >= 0
                                          || protocol.indexOf(".set_maximized(", moved) >= 0)
                                 || game.process.state() == QProcess::NotRunning,
                             30000);
    read();
    QVERIFY2(game.process.state() == QProcess::Running,
             qPrintable(QStringLiteral("the game ended with status %1: %2")
                            .arg(game.process.exitCode())
                            .arg(QString::fromLocal8Bit(protocol.right(300)))));
    QVERIFY2(!protocol.contains(".set_maximized("), "the box offers to be maximised");
    // The box keeps its size and place (the pointer back in its corner).
    QVERIFY(xdo({"mousemove", "1020", "764"}));
    QTRY_COMPARE_WITH_TIMEOUT(changedArea(screenshot(), background), box, 30000);
    const QString keep = qEnvironmentVariable("MORVELT_SCREENSHOT_DIR");
    if (!keep.isEmpty())
        screenshot().save(QDir(keep).filePath(QStringLiteral("wayland-maximise.png")));

    // The close button, 14 pixels from the top right corner on any bar from 24 pixels high, closes
    // the box; the main window, once weston has given it the keyboard, takes its keys.
    const qsizetype closing = protocol.size();
    QVERIFY(
        xdo({"mousemove", QString::number(box.right() + 1 - 14), QString::number(box.top() + 14)}));
    QVERIFY(xdo({"click", "1"}));
    QVERIFY(xdo({"mousemove", "1020", "764"}));
    QTRY_VERIFY_WITH_TIMEOUT(
        (read(), QRegularExpression(QStringLiteral("wl_keyboard@\\d+\\.enter\\("))
                     .match(QString::fromLatin1(protocol.mid(closing)))
                     .hasMatch()),
        30000);
    QVERIFY(xdo({"key", "b"}));
    QVERIFY(game.process.waitForFinished(20000));
    QCOMPARE(game.process.exitCode(), 0);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
