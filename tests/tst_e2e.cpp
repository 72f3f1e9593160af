// SPDX-License-Identifier: MIT
// End-to-end tests: the real morvelt binary on an X server, driven with xdotool, read from screenshots.
#include "generated/buildsettings.h"
#include "xtools.h"

#include <QCryptographicHash>
#include <QClipboard>
#include <QtTest>

using namespace xtools;

namespace {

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

QString token(const QByteArray& text)
{
    const QByteArray salt(morvelt::build::ScoreSaltBytes, sizeof morvelt::build::ScoreSaltBytes);
    return QString::fromLatin1(QCryptographicHash::hash(salt + text, QCryptographicHash::Md5).toHex());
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
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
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
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY(!main.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", main}));

    // Settings: the mode "manuellen Link anzeigen" (second item of the list), then "OK".
    QVERIFY(xdo({"key", "e"}));
    const QString settings = findWindow(QStringLiteral("Einstellungen"));
    QVERIFY(!settings.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", settings}));
    QVERIFY(xdo({"key", "Tab", "Down", "Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(QStringLiteral("Einstellungen")), 10000);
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
