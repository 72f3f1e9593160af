// SPDX-License-Identifier: MIT
// The command letters on the keyboard layouts of the world: the real program on an X server of
// its own, its layout set with setxkbmap, the keys pressed by their place (keycodes through
// XTest), as a player's fingers press them.
#include "support/xtools.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace xtools;

namespace {

// Keycodes as the evdev rules of setxkbmap number the keys.
constexpr int ShiftKey = 50, CapsLockKey = 66;

xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Sends a key event by keycode as the keyboard would, and waits until the server has it.
void fakeKey(uint8_t type, int keycode)
{
    xcb_connection_t* c = connection();
    xcb_test_fake_input(c, type, uint8_t(keycode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void tap(int keycode)
{
    fakeKey(XCB_KEY_PRESS, keycode);
    fakeKey(XCB_KEY_RELEASE, keycode);
}

enum class Modifier { None, Shift, CapsLock };

// Presses the key as the row types it: with Shift held; under Caps Lock the lock is on already.
void press(int keycode, Modifier modifier)
{
    if (modifier == Modifier::Shift)
        fakeKey(XCB_KEY_PRESS, ShiftKey);
    tap(keycode);
    if (modifier == Modifier::Shift)
        fakeKey(XCB_KEY_RELEASE, ShiftKey);
}

// The playfield as it is on the screen now; empty when it is not found.
std::optional<Field> fieldOf(const QString& window)
{
    const QImage shot = screenshot();
    const QPoint origin = findPlayfield(shot, windowGeometry(window));
    if (origin.x() < 0)
        return std::nullopt;
    return readField(shot, origin);
}

bool same(const Field& a, const Field& b)
{
    return a.snake == b.snake && a.food == b.food;
}

// A running game's picture: whole cells, one food, a snake (the game-over screen is none).
bool gameInPlay(const Field& f)
{
    return f.cellsWhole && f.onlyGameColours && f.food.size() == 1 && !f.snake.isEmpty();
}

// Waits until the snake of a running game shows on the field (a new game's first tick paints it).
bool snakeShows(const QString& window, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(timeoutMs)) {
        if (const auto f = fieldOf(window); f && gameInPlay(*f))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Waits until the field changes from what it shows now.
// Empty when it did; else what was seen instead.
QString fieldMoves(const QString& window, int timeoutMs = 10000)
{
    std::optional<Field> before;
    int looks = 0, found = 0;
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(timeoutMs)) {
        const auto now = fieldOf(window);
        ++looks;
        if (now) {
            ++found;
            if (before && !same(*before, *now))
                return {};
            if (!before)
                before = now;
        }
        QTest::qWait(20);
    }
    if (!before)
        return QStringLiteral("the playfield was not found on the screen in %1 looks").arg(looks);
    return QStringLiteral("the field stayed as it was (%1 snake cells, %2 food) in %3 of %4 looks")
        .arg(before->snake.size())
        .arg(before->food.size())
        .arg(found)
        .arg(looks);
}

// E shows the settings, which pause the game, and the focus back on the main window closes them.
bool settingsComeAndGo(const QString& main, int keyE, Modifier modifier)
{
    press(keyE, modifier);
    return !findWindow(QStringLiteral("Einstellungen"), 10000).isEmpty()
           && xdo({"windowfocus", "--sync", main})
           && QTest::qWaitFor([] { return windowGone(QStringLiteral("Einstellungen")); }, 10000);
}

} // namespace

Q_DECLARE_METATYPE(Modifier)

class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandsByKeyPlace_data();
    void commandsByKeyPlace();
    void cleanupTestCase();
};

void TestLayouts::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
    QVERIFY2(connection(), "the test runs on an X server");
    QVERIFY2(!run("setxkbmap", {"-version"}).isNull(), "setxkbmap is needed");
}

void TestLayouts::cleanupTestCase()
{
    run("setxkbmap", {"-layout", "us"});
}

void TestLayouts::commandsByKeyPlace_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("variant");
    // The keycodes of the keys that type P, N, E, H and B in the layout's Latin group.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<Modifier>("modifier");

    const QList<int> qwerty = {33, 57, 26, 43, 56};
    // On a Latin layout a command follows the letter typed: Dvorak has them on other keys.
    const QList<int> dvorak = {27, 46, 40, 44, 57};
    QTest::newRow("us") << "us"
                        << "" << qwerty << Modifier::None;
    QTest::newRow("us, Shift") << "us"
                               << "" << qwerty << Modifier::Shift;
    QTest::newRow("us, Caps Lock") << "us"
                                   << "" << qwerty << Modifier::CapsLock;
    QTest::newRow("us Dvorak") << "us"
                               << "dvorak" << dvorak << Modifier::None;
    QTest::newRow("de") << "de"
                        << "" << qwerty << Modifier::None;
    QTest::newRow("fr (AZERTY)") << "fr"
                                 << "" << qwerty << Modifier::None;
    // The first group is active: the keys type Cyrillic and Greek letters.
    QTest::newRow("ru,us") << "ru,us"
                           << "" << qwerty << Modifier::None;
    QTest::newRow("ru,us, Shift") << "ru,us"
                                  << "" << qwerty << Modifier::Shift;
    QTest::newRow("ru,us, Caps Lock") << "ru,us"
                                      << "" << qwerty << Modifier::CapsLock;
    QTest::newRow("gr,us") << "gr,us"
                           << "" << qwerty << Modifier::None;
    QTest::newRow("gr,us, Shift") << "gr,us"
                                  << "" << qwerty << Modifier::Shift;
    QTest::newRow("gr,us, Caps Lock") << "gr,us"
                                      << "" << qwerty << Modifier::CapsLock;
}

void TestLayouts::commandsByKeyPlace()
{
    QFETCH(QString, layout);
    QFETCH(QString, variant);
    QFETCH(QList<int>, keys);
    QFETCH(Modifier, modifier);
    const int keyP = keys[0], keyN = keys[1], keyE = keys[2], keyH = keys[3], keyB = keys[4];

    QStringList args = {"-layout", layout};
    if (!variant.isEmpty())
        args << "-variant" << variant;
    QVERIFY(!run("setxkbmap", args).isNull());
    if (modifier == Modifier::CapsLock)
        tap(CapsLockKey);
    const auto unlock = qScopeGuard([modifier] {
        if (modifier == Modifier::CapsLock)
            tap(CapsLockKey);
    });

    // A browser that records the addresses handed to it.
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("handed-over"));
    const QString script = dir.filePath(QStringLiteral("xdg-open"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + record.toLocal8Bit() + "'\n");
    f.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Morvelt game({"PATH=" + dir.path() + ':' + qEnvironmentVariable("PATH"),
                  "BROWSER=", "XDG_CURRENT_DESKTOP="});
    QVERIFY(game.process.waitForStarted());
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY2(!main.isEmpty(), "the start-up message and then the main window appear");
    QVERIFY(xdo({"windowfocus", "--sync", main}));

    // Each command shows in what only it brings about: E shows the settings (and pauses the
    // game), N and P each set the paused game going, H hands the page over, B ends the game.
    QVERIFY2(snakeShows(main), "the game runs");
    QVERIFY2(settingsComeAndGo(main, keyE, modifier), "E opens the settings");
    press(keyN, modifier);
    const QString afterN = fieldMoves(main);
    QVERIFY2(afterN.isEmpty(), qPrintable("N starts a new game, which runs at once: " + afterN));
    QVERIFY2(settingsComeAndGo(main, keyE, modifier), "E opens the settings");
    press(keyP, modifier);
    const QString afterP = fieldMoves(main);
    QVERIFY2(afterP.isEmpty(), qPrintable("P resumes the game: " + afterP));
    press(keyH, modifier);
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(record), "H hands the highscore page to the browser",
                              10000);
    press(keyB, modifier);
    QVERIFY2(game.process.waitForFinished(10000), "B ends the game");
    QCOMPARE(game.process.exitCode(), 0);
}

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
