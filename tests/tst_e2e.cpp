// End-to-end tests: the real morvelt binary on an X server, driven with xdotool, read from screenshots.
#include "generated/buildsettings.h"

#include <QCryptographicHash>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtTest>

namespace {

constexpr QRgb Black = 0x000000, White = 0xFFFFFF, Lime = 0x00FF00;

QRgb rgb(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// Runs a command to its end; returns its standard output, or a null string on failure.
QString run(const QString& program, const QStringList& args, int timeoutMs = 15000, bool warn = true)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (warn)
            qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')),
                 p.readAllStandardError().constData());
        p.kill();
        p.waitForFinished();
        return {};
    }
    QString out = QStringLiteral(""); // not null even when the command printed nothing
    out += QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return out;
}

bool xdo(const QStringList& args)
{
    return !run(QStringLiteral("xdotool"), args).isNull();
}

// The id of the mapped window with exactly this title, waiting for it to appear.
QString findWindow(const QString& title)
{
    const QString out = run(QStringLiteral("xdotool"),
                            {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, 20000);
    return out.section('\n', 0, 0);
}

QRect windowGeometry(const QString& id)
{
    const QString out = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id});
    QMap<QString, int> v;
    for (const QString& line : out.split('\n'))
        v[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    return QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]);
}

QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the playfield shows: food cells and snake cells, by their top-left pixels.
struct Field {
    QVector<QPoint> food, snake;
    bool onlyGameColours = true;
    bool cellsWhole = true;
};

Field readField(const QImage& shot, QPoint origin)
{
    Field f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 270; ++x) {
            const QRgb c = rgb(shot, origin.x() + x, origin.y() + y);
            if (c != Black && c != White && c != Lime)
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

// Finds the 270 x 200 playfield inside the window: a black area whose frame of bevel pixels
// around it is not black.
QPoint findPlayfield(const QImage& shot, const QRect& window)
{
    for (int y = window.top(); y < window.bottom() - 200; ++y)
        for (int x = window.left(); x < window.right() - 270; ++x) {
            const QRgb c = rgb(shot, x, y);
            if (c != Black && c != White && c != Lime)
                continue;
            if (rgb(shot, x - 1, y) == Black || rgb(shot, x, y - 1) == Black)
                continue;
            // Every pixel of the field's border rows and columns is a game colour; the bevel
            // right of it and below it is not.
            bool ok = true;
            for (int i = 0; i < 270 && ok; ++i) {
                const QRgb b = rgb(shot, x + i, y + 200);
                ok = b != Black && b != White && b != Lime;
            }
            for (int j = 0; j < 200 && ok; ++j) {
                const QRgb b = rgb(shot, x + 270, y + j);
                ok = b != Black && b != White && b != Lime;
            }
            for (int i = 0; i < 270 && ok; ++i)
                for (int yy : {y, y + 199}) {
                    const QRgb b = rgb(shot, x + i, yy);
                    ok = ok && (b == Black || b == White || b == Lime);
                }
            for (int j = 0; j < 200 && ok; ++j)
                for (int xx : {x, x + 269}) {
                    const QRgb b = rgb(shot, xx, y + j);
                    ok = ok && (b == Black || b == White || b == Lime);
                }
            if (ok)
                return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

QString token(const QByteArray& text)
{
    const QByteArray salt(morvelt::build::ScoreSaltBytes, sizeof morvelt::build::ScoreSaltBytes);
    return QString::fromLatin1(QCryptographicHash::hash(salt + text, QCryptographicHash::Md5).toHex());
}

class Morvelt {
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
    ~Morvelt()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    QProcess process;
};

// Closes the start-up message with Enter and returns the main window's id.
QString passStartupMessage()
{
    const QString box = findWindow(QStringLiteral("Information"));
    if (box.isEmpty() || !xdo({"windowfocus", "--sync", box}) || !xdo({"key", "Return"}))
        return {};
    return findWindow(QStringLiteral("Morvelt V1.6"));
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsWithTheSnakeMovingRight();
    void submissionAddressReachesTheClipboard();
};

void TestEndToEnd::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"), "MORVELT_BINARY names the program under test");
    QVERIFY2(!run("xdotool", {"version"}).isNull(), "xdotool is needed");
}

void TestEndToEnd::startsWithTheSnakeMovingRight()
{
    Morvelt game;
    QVERIFY(game.process.waitForStarted());
    const QString main = passStartupMessage();
    QVERIFY2(!main.isEmpty(), "the start-up message and then the main window appear");
    QTest::qWait(600); // a few ticks
    const QImage shot = screenshot();
    const QRect window = windowGeometry(main);
    QCOMPARE(window.size(), QSize(320, 348));
    const QPoint origin = findPlayfield(shot, window);
    QVERIFY2(origin.x() >= 0, "the playfield is on the screen");
    QCOMPARE(origin - window.topLeft(), QPoint(25, 81));

    const Field f = readField(shot, origin);
    QVERIFY(f.onlyGameColours);
    QVERIFY(f.cellsWhole);
    QVERIFY(!f.snake.isEmpty());
    for (const QPoint& cell : f.snake)
        QCOMPARE(cell.y(), 100);
    QCOMPARE(f.food.size(), 1);
    QVERIFY(f.food[0].x() <= 250 && f.food[0].y() <= 180);

    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"type", "B"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.process.exitCode(), 0);
}

void TestEndToEnd::submissionAddressReachesTheClipboard()
{
    Morvelt game;
    QVERIFY(game.process.waitForStarted());
    const QString main = passStartupMessage();
    QVERIFY(!main.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", main}));

    // Settings: the mode "manuellen Link anzeigen" (second item of the list), then "OK".
    QVERIFY(xdo({"key", "e"}));
    const QString settings = findWindow(QStringLiteral("Einstellungen"));
    QVERIFY(!settings.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", settings}));
    QVERIFY(xdo({"key", "Tab", "Down", "Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(run("xdotool", {"search", "--onlyvisible", "--name", "^Einstellungen$"}, 15000, false).isEmpty(), 10000);
    QVERIFY(xdo({"windowfocus", "--sync", main}));

    // New games, each paused at once, until the food lies on the snake's row ahead of it; then
    // the snake runs into the food and on into the wall: no steering, so no timing to hit.
    const QRect window = windowGeometry(main);
    bool ahead = false;
    for (int attempt = 0; attempt < 400 && !ahead; ++attempt) {
        QVERIFY(xdo({"key", "n", "p"}));
        const QImage shot = screenshot();
        const QPoint origin = findPlayfield(shot, window);
        QVERIFY(origin.x() >= 0);
        const Field f = readField(shot, origin);
        int head = 0;
        for (const QPoint& c : f.snake)
            head = std::max(head, c.x() + 10);
        ahead = f.food.size() == 1 && f.food[0].y() == 100 && f.food[0].x() >= head;
    }
    QVERIFY2(ahead, "a new game put its food ahead of the snake");
    QVERIFY(xdo({"key", "p"}));
    const QString link = findWindow(QStringLiteral("Link zur Highscore"));
    QVERIFY2(!link.isEmpty(), "game over with points shows the link dialog");
    const QRect dialog = windowGeometry(link);
    QGuiApplication::clipboard()->clear();
    QVERIFY(xdo({"mousemove", "--sync", QString::number(dialog.x() + 112 + 37), QString::number(dialog.y() + 48 + 12)}));
    QVERIFY(xdo({"click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->text().isEmpty(), 10000);
    const QString address = QGuiApplication::clipboard()->text();

    // The address as computed here: one or more foods at the default level 6.
    QStringList candidates;
    for (int foods = 1; foods <= 20; ++foods) {
        const int body = 10 + foods;
        const double percent = std::nearbyint(body / 540.0 * 10000) / 100;
        candidates << QString::fromLatin1(morvelt::build::HighscorePageUrl) + "?mod=add&punkte="
                          + token(QByteArray::number(6 * foods)) + "&prozent="
                          + token(QByteArray::number(percent, 'g', 15));
    }
    QVERIFY2(candidates.contains(address), qPrintable("unexpected address " + address));
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitCode(), 0);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
