// SPDX-License-Identifier: MIT
// Helpers for end-to-end tests: the one runner of commands and owner of processes, and the real
// morvelt binary on an X server, driven with xdotool.
#pragma once

#include "generated/version.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVector>

#include <algorithm>

namespace xtools {

// What a command left when it ended: whether it ended by itself within the time, its exit code
// and its output.
struct Ended {
    bool finished = false;
    int exitCode = -1;
    QString out; // trimmed; never null, also when the command printed nothing
    QByteArray err;

    // Everything it printed, for a failure message: the output, then the error output.
    QString printed() const { return out + QLatin1Char('\n') + QString::fromLocal8Bit(err); }
};

// Where a command runs: its environment (the test's own unless given) and working folder.
struct RunIn {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString folder; // empty: the test's own
};

// Runs a command to its end, killed when it takes longer than the time given.
inline Ended runToEnd(const QString& program, const QStringList& args, int timeoutMs,
                      const RunIn& in = {})
{
    QProcess p;
    p.setProcessEnvironment(in.env);
    if (!in.folder.isEmpty())
        p.setWorkingDirectory(in.folder);
    p.start(program, args);
    Ended e;
    e.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    e.exitCode = e.finished ? p.exitCode() : -1;
    e.out = QStringLiteral("");
    e.out += QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    e.err = p.readAllStandardError();
    return e;
}

// Runs a command to its end; returns its standard output, or a null string on failure (with a
// warning, unless failing is an expected answer).
inline QString run(const QString& program, const QStringList& args, int timeoutMs = 15000,
                   bool warn = true)
{
    const Ended e = runToEnd(program, args, timeoutMs);
    if (!e.finished || e.exitCode != 0) {
        if (warn)
            qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')),
                     e.err.constData());
        return {};
    }
    return e.out;
}

// Runs the current test function's current row once more, in a new process of this test program
// with the environment `in` and `marker` set there, so that the row in that process sees the
// marker and runs itself. For what a process learns once for its whole life (the desktop, a
// window kind's frame). Empty when the row passed there; else what that process printed.
inline QString rowFailedInOwnProcess(const char* marker, RunIn in = {})
{
    in.env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const Ended row =
        runToEnd(QCoreApplication::applicationFilePath(),
                 {tag.isEmpty() ? function : function + QLatin1Char(':') + tag}, 120'000, in);
    const QString passed = QStringLiteral("::%1(%2)").arg(function, tag);
    const auto passLine = [&](const QString& line) {
        return line.startsWith(QStringLiteral("PASS   : ")) && line.endsWith(passed);
    };
    const QStringList lines = row.out.split(QLatin1Char('\n'));
    if (row.finished && row.exitCode == 0 && std::any_of(lines.begin(), lines.end(), passLine))
        return {};
    return row.printed();
}

inline bool xdo(const QStringList& args)
{
    return !run(QStringLiteral("xdotool"), args).isNull();
}

// The tools on another X display than the test's own (none given: the test's own).
inline RunIn onDisplay(const QString& display)
{
    RunIn in;
    if (!display.isEmpty())
        in.env.insert(QStringLiteral("DISPLAY"), display);
    return in;
}

// The ids of the mapped windows with exactly this title, as one xdotool search finds them; null
// when the search itself failed. xdotool gives up on its whole search when a window goes away
// under it (a box just closed, a window manager's frame), and then says so on its error output;
// finding nothing is no error here.
inline QString searchWindows(const QString& title, int timeoutMs, const QString& display = {})
{
    const Ended e = runToEnd(QStringLiteral("xdotool"),
                             {"search", "--onlyvisible", "--name", "^" + title + "$"}, timeoutMs,
                             onDisplay(display));
    return e.finished && e.err.isEmpty() ? e.out : QString();
}

// The id of the mapped window with exactly this title, waiting for it to appear; empty if none.
inline QString findWindow(const QString& title, int timeoutMs = 20000, const QString& display = {})
{
    QElapsedTimer waited;
    waited.start();
    do {
        const QString out =
            searchWindows(title, std::max(1000, timeoutMs - int(waited.elapsed())), display);
        if (!out.isEmpty())
            return out.section('\n', 0, 0);
        QThread::msleep(50);
    } while (!waited.hasExpired(timeoutMs));
    qWarning("no window \"%s\" appeared", qPrintable(title));
    return {};
}

// True when no mapped window has this title; a search that failed is asked again.
inline bool windowGone(const QString& title, const QString& display = {})
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString out = searchWindows(title, 15000, display);
        if (!out.isNull())
            return out.isEmpty();
        QThread::msleep(50);
    }
    return false;
}

// The window's client area in device pixels, relative to the screen. xwininfo reads it from the
// X server (of `display`, if given); xdotool's getwindowgeometry adds the window manager's frame
// twice.
inline QRect windowGeometry(const QString& id, const QString& display = {})
{
    const Ended e = runToEnd(QStringLiteral("xwininfo"), {"-id", id}, 15000, onDisplay(display));
    if (!e.finished || e.exitCode != 0)
        qWarning("xwininfo -id %s failed: %s", qPrintable(id), e.err.constData());
    const QString out = e.finished && e.exitCode == 0 ? e.out : QString();
    QMap<QString, int> v;
    for (const QString& line : out.split('\n'))
        v[line.section(':', 0, 0).trimmed()] = line.section(':', 1).trimmed().toInt();
    return QRect(v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"]);
}

inline QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// A process the test started and owns, ended when the test leaves: asked to end and given the
// grace time, then killed (with no grace time, killed at once).
class OwnedProcess {
public:
    explicit OwnedProcess(int graceMs = 0) : graceMs_(graceMs) {}
    ~OwnedProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        if (graceMs_ > 0) {
            process.terminate();
            if (process.waitForFinished(graceMs_))
                return;
        }
        process.kill();
        process.waitForFinished();
    }
    OwnedProcess(const OwnedProcess&) = delete;
    OwnedProcess& operator=(const OwnedProcess&) = delete;

    QProcess process;

private:
    int graceMs_;
};

// The program under test (MORVELT_BINARY) on the xcb platform, killed when the test leaves.
class Morvelt : public OwnedProcess {
public:
    explicit Morvelt(const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const QString& kv : extraEnv)
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QString::fromLocal8Bit(qgetenv("MORVELT_BINARY")), {});
    }
};

inline constexpr QRgb Black = 0x000000, White = 0xFFFFFF, Lime = 0x00FF00;

inline QRgb rgb(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

inline bool gameColour(QRgb c)
{
    return c == Black || c == White || c == Lime;
}

// Finds the playfield (270 x 200 game pixels, each scale x scale device pixels) inside the
// window: an area of game colours whose border rows and columns are game colours, while the
// bevel right of it and below it is not. Left and above it the bevel is white, so there only
// black is ruled out. Returns (-1, -1) when there is none.
inline QPoint findPlayfield(const QImage& shot, const QRect& window, int scale = 1)
{
    const int width = 270 * scale, height = 200 * scale;
    const QRect inside = window & shot.rect();
    for (int y = inside.top() + 1; y + height < inside.bottom(); ++y)
        for (int x = inside.left() + 1; x + width < inside.right(); ++x) {
            if (!gameColour(rgb(shot, x, y)) || rgb(shot, x - 1, y) == Black
                || rgb(shot, x, y - 1) == Black)
                continue;
            bool ok = true;
            for (int i = 0; i < width && ok; ++i)
                ok = !gameColour(rgb(shot, x + i, y + height)) && gameColour(rgb(shot, x + i, y))
                     && gameColour(rgb(shot, x + i, y + height - 1));
            for (int j = 0; j < height && ok; ++j)
                ok = !gameColour(rgb(shot, x + width, y + j)) && gameColour(rgb(shot, x, y + j))
                     && gameColour(rgb(shot, x + width - 1, y + j));
            if (ok)
                return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

// What the playfield shows: food cells and snake cells, by their top-left pixels.
struct Field {
    QVector<QPoint> food, snake;
    bool onlyGameColours = true;
    bool cellsWhole = true;
};

inline Field readField(const QImage& shot, QPoint origin)
{
    Field f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 270; ++x) {
            const QRgb c = rgb(shot, origin.x() + x, origin.y() + y);
            if (!gameColour(c))
                f.onlyGameColours = false;
        }
    for (int cy = 0; cy < 200; cy += 10)
        for (int cx = 0; cx < 270; cx += 10) {
            const QRgb c = rgb(shot, origin.x() + cx, origin.y() + cy);
            for (int dy = 0; dy < 10; ++dy)
                for (int dx = 0; dx < 10; ++dx)
                    if (rgb(shot, origin.x() + cx + dx, origin.y() + cy + dy) != c)
                        f.cellsWhole = false;
            if (c == Lime)
                f.food << QPoint(cx, cy);
            if (c == White)
                f.snake << QPoint(cx, cy);
        }
    return f;
}

// Whether the field shows a game that has just begun: the snake, if any of it is on the field
// yet, holds only its first cells from the left edge on the middle row.
inline bool justBegun(const Field& f)
{
    if (f.snake.size() > 3)
        return false;
    for (int i = 0; i < f.snake.size(); ++i)
        if (!f.snake.contains(QPoint(10 * i, 100)))
            return false;
    return true;
}

// Starts new games, each paused at once, until the food lies on the snake's row ahead of it, so
// that the game, once resumed, eats it and runs on into the wall. False if no game did so. Each
// new game is read from a frame that differs from the one before its keys and shows a game just
// begun, so a frame that the program has not yet drawn anew never passes for the new game. The
// main window may be on another display (`display`) whose windows the test's screen shows at
// their places: weston's XWayland, with weston's X11 window in the screen's corner.
inline bool pauseWithFoodAhead(const QString& mainWindow, int attempts = 400,
                               const QString& display = {})
{
    const QRect window = windowGeometry(mainWindow, display);
    const auto field = [&] {
        const QImage shot = screenshot();
        const QPoint at = findPlayfield(shot, window);
        return at.x() < 0 ? QImage() : shot.copy(QRect(at, QSize(270, 200)));
    };
    QImage before = field();
    if (before.isNull())
        return false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Ended keys =
            runToEnd(QStringLiteral("xdotool"), {"key", "n", "p"}, 15000, onDisplay(display));
        if (!keys.finished || keys.exitCode != 0)
            return false;
        // A new game whose food lies where the last one's did looks the same: after a while
        // without a new frame the keys are given again.
        QElapsedTimer waited;
        waited.start();
        QImage now;
        Field f;
        bool fresh = false;
        while (!fresh && !waited.hasExpired(5000)) {
            now = field();
            if (now.isNull())
                return false;
            if (now != before) {
                f = readField(now, QPoint(0, 0));
                fresh = justBegun(f);
            }
            if (!fresh)
                QThread::msleep(20);
        }
        if (!fresh)
            continue;
        before = now;
        int head = 0;
        for (const QPoint& c : f.snake)
            head = std::max(head, c.x() + 10);
        if (f.food.size() == 1 && f.food[0].y() == 100 && f.food[0].x() >= head)
            return true;
    }
    return false;
}

// Closes the start-up message with Enter and returns the main window's id; empty on failure.
inline QString closeStartupMessage(const QString& box)
{
    if (box.isEmpty() || !xdo({"windowfocus", "--sync", box}) || !xdo({"key", "Return"}))
        return {};
    return findWindow(QString::fromUtf8(morvelt::build::WindowCaption));
}

// Whether openMainWindow gives the main window the focus itself, or leaves it to the program.
enum class Focus { Give, Leave };

// The opening of a game just started: the program runs, its start-up message appears and is
// closed with Enter, the main window appears (and, with Focus::Give, takes the focus); `main`
// is its id. Each step that fails fails the test with its own message and leaves `main` empty;
// the caller then returns (QTest::currentTestFailed()).
inline void openMainWindow(QProcess& game, QString& main, Focus focus = Focus::Give)
{
    main.clear();
    QVERIFY2(game.waitForStarted(), "the program starts");
    const QString box = findWindow(QStringLiteral("Information"));
    QVERIFY2(!box.isEmpty(), "the start-up message appears");
    const QString window = closeStartupMessage(box);
    QVERIFY2(!window.isEmpty(), "Enter closes the start-up message and the main window appears");
    if (focus == Focus::Give)
        QVERIFY2(xdo({"windowfocus", "--sync", window}), "the main window takes the focus");
    main = window;
}

// Chooses "manuellen Link anzeigen" (second item of the list) in the settings and closes them
// with "OK"; the main window has the focus again.
inline bool chooseManualLink(const QString& main)
{
    if (!xdo({"key", "e"}))
        return false;
    const QString settings = findWindow(QStringLiteral("Einstellungen"));
    if (settings.isEmpty() || !xdo({"windowfocus", "--sync", settings})
        || !xdo({"key", "Tab", "Down", "Tab", "space"}))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!windowGone(QStringLiteral("Einstellungen")) && !waited.hasExpired(10000))
        QThread::msleep(50);
    return !waited.hasExpired(10000) && xdo({"windowfocus", "--sync", main});
}

// The end of a game: B, typed in the main window, ends the program with status 0.
inline void quitWithB(QProcess& game, const QString& main)
{
    QVERIFY2(xdo({"windowfocus", "--sync", main}), "the main window takes the focus");
    QVERIFY2(xdo({"type", "b"}), "B is typed");
    QVERIFY2(game.waitForFinished(10000), "the program ends within 10 s of B");
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
}

} // namespace xtools
