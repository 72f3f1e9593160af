// SPDX-License-Identifier: MIT
// End-to-end tests: the real morvelt binary on an X server, driven with xdotool, read from screenshots.
#include "generated/buildsettings.h"
#include "xtools.h"

#include <QCryptographicHash>
#include <QClipboard>
#include <QtTest>

using namespace xtools;

namespace {

// Chooses "manuellen Link anzeigen" (second item of the list) in the settings and closes them
// with "OK"; the main window has the focus again.
bool chooseManualLink(const QString& main)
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

// Clicks "kopieren" of the link dialog and returns what reached the clipboard.
QString copiedFromLinkDialog(const QString& link)
{
    const QRect dialog = windowGeometry(link);
    QGuiApplication::clipboard()->clear();
    // Away first: a move with --sync waits for the pointer to move, which it would not if it
    // were already on the button.
    if (!xdo({"mousemove", "0", "0"})
        || !xdo({"mousemove", "--sync", QString::number(dialog.x() + 112 + 37),
                 QString::number(dialog.y() + 48 + 12)})
        || !xdo({"click", "1"}))
        return {};
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::clipboard()->text().isEmpty() && !waited.hasExpired(10000))
        QTest::qWait(50);
    return QGuiApplication::clipboard()->text();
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
    void heldHInLinkModeShowsTheAddressOnce();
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

    QVERIFY(chooseManualLink(main));

    // The snake runs into the food and on into the wall: no steering, so no timing to hit.
    QVERIFY2(pauseWithFoodAhead(main), "a new game put its food ahead of the snake");
    QVERIFY(xdo({"key", "p"}));
    const QString link = findWindow(QStringLiteral("Link zur Highscore"));
    QVERIFY2(!link.isEmpty(), "game over with points shows the link dialog");
    const QString address = copiedFromLinkDialog(link);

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

void TestEndToEnd::heldHInLinkModeShowsTheAddressOnce()
{
    Morvelt game;
    QVERIFY(game.process.waitForStarted());
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY(!main.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(chooseManualLink(main));

    // H held for a second and a half: the X server repeats it all the while, and the link
    // dialog takes the focus after the first press.
    QVERIFY(xdo({"keydown", "h"}));
    QTest::qWait(1500);
    QVERIFY(xdo({"keyup", "h"}));
    const QString link = findWindow(QStringLiteral("Link zur Highscore"));
    QVERIFY(!link.isEmpty());
    QCOMPARE(searchWindows(QStringLiteral("Link zur Highscore"), 15000).split('\n').size(), 1);
    QCOMPARE(copiedFromLinkDialog(link), QString::fromLatin1(morvelt::build::HighscorePageUrl));

    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitCode(), 0);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
