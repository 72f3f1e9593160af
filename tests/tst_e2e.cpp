// SPDX-License-Identifier: MIT
// End-to-end tests: the real morvelt binary on an X server, driven with xdotool, read from
// screenshots.
#include "generated/buildsettings.h"
#include "support/vectors.h"
#include "support/xtools.h"

#include <QClipboard>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace xtools;

namespace {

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

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsWithTheSnakeMovingRight();
    void submissionAddressReachesTheClipboard();
    void heldHInLinkModeShowsTheAddressOnce();
    void focusReturnsAfterEveryDialog();
    void mainWindowStaysItsSize();
};

void TestEndToEnd::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
    QVERIFY2(!run("xdotool", {"version"}).isNull(), "xdotool is needed");
}

void TestEndToEnd::startsWithTheSnakeMovingRight()
{
    Morvelt game;
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
    // Paused at once, long before the snake meets the wall, however slow the machine.
    QVERIFY(xdo({"key", "p"}));
    const QRect window = windowGeometry(main);
    QCOMPARE(window.size(), QSize(320, 348));
    QPoint origin(-1, -1);
    QTRY_VERIFY2_WITH_TIMEOUT((origin = findPlayfield(screenshot(), window)).x() >= 0,
                              "the playfield is on the screen", 20000);
    QCOMPARE(origin - window.topLeft(), QPoint(25, 81));
    const auto head = [](const Field& f) {
        int x = -1;
        for (const QPoint& cell : f.snake)
            x = std::max(x, cell.x());
        return x;
    };
    // The paused field does not change any more: two frames alike in a row.
    Field paused;
    QImage last;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage now = screenshot().copy(QRect(origin, QSize(270, 200)));
            const bool same = now == last;
            last = now;
            return same;
        }(),
        20000);
    paused = readField(last, QPoint(0, 0));
    QVERIFY(paused.onlyGameColours);
    QVERIFY(paused.cellsWhole);
    for (const QPoint& cell : paused.snake)
        QCOMPARE(cell.y(), 100);
    QCOMPARE(paused.food.size(), 1);
    QVERIFY(paused.food[0].x() <= 250 && paused.food[0].y() <= 180);

    // Resumed, its head moves on to the right along the same row (it may have been paused before
    // its first step).
    QVERIFY(xdo({"key", "p"}));
    Field moved;
    QTRY_VERIFY_WITH_TIMEOUT(head(moved = readField(screenshot(), origin)) > head(paused), 20000);
    for (const QPoint& cell : moved.snake)
        QCOMPARE(cell.y(), 100);

    quitWithB(game.process, main);
}

void TestEndToEnd::submissionAddressReachesTheClipboard()
{
    Morvelt game;
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(chooseManualLink(main));

    // The snake runs into the food and on into the wall: no steering, so no timing to hit.
    QVERIFY2(pauseWithFoodAhead(main), "a new game put its food ahead of the snake");
    QVERIFY(xdo({"key", "p"}));
    const QString link = findWindow(QStringLiteral("Link zur Highscore"));
    QVERIFY2(!link.isEmpty(), "game over with points shows the link dialog");
    const QString address = copiedFromLinkDialog(link);

    // The address as computed here: one or more foods at the default level 6, the percentage
    // text of the shared table in the form of the test's locale (a point).
    QStringList candidates;
    for (int foods = 1; foods <= 20; ++foods) {
        const morvelt::test::Vector* v = morvelt::test::vectors().find(10 + foods);
        QVERIFY2(v, "tests/data/vectors.tsv is read");
        candidates << QString::fromLatin1(morvelt::build::HighscorePageUrl)
                          + "?mod=add&punkte=" + morvelt::test::token(QByteArray::number(6 * foods))
                          + "&prozent=" + morvelt::test::token(v->percent[0]);
    }
    QVERIFY2(candidates.contains(address), qPrintable("unexpected address " + address));
    quitWithB(game.process, main);
}

void TestEndToEnd::heldHInLinkModeShowsTheAddressOnce()
{
    Morvelt game;
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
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

    quitWithB(game.process, main);
}

// The window that has the X keyboard focus is `id`: the keys go there, wherever the pointer is.
static bool focusOn(const QString& id)
{
    return run("xdotool", {"getwindowfocus"}) == id;
}

void TestEndToEnd::focusReturnsAfterEveryDialog()
{
    Morvelt game;
    QString main;
    openMainWindow(game.process, main, Focus::Leave); // the focus is the program's to give
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(focusOn(main), "after the start-up message", 10000);
    // The pointer away from the window, where a focus that follows it would go elsewhere.
    QVERIFY(xdo({"mousemove", "--sync", "5", "5"}));

    // The question at game over, answered "Nein".
    QVERIFY2(pauseWithFoodAhead(main), "a new game put its food ahead of the snake");
    QVERIFY(xdo({"key", "p"}));
    const QString question = findWindow(QStringLiteral("Bestätigung"));
    QVERIFY2(!question.isEmpty(), "game over with points asks");
    QVERIFY(xdo({"windowfocus", "--sync", question}));
    QVERIFY(xdo({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(QStringLiteral("Bestätigung")), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(focusOn(main), "after the question", 10000);

    // The settings, closed with "OK" after choosing "manuellen Link anzeigen".
    QVERIFY(xdo({"key", "e"}));
    const QString settings = findWindow(QStringLiteral("Einstellungen"));
    QVERIFY(!settings.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", settings}));
    QVERIFY(xdo({"key", "Tab", "Down", "Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(QStringLiteral("Einstellungen")), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(focusOn(main), "after the settings", 10000);

    // The link dialog, closed with "Abbrechen".
    QVERIFY(xdo({"key", "h"}));
    const QString link = findWindow(QStringLiteral("Link zur Highscore"));
    QVERIFY(!link.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", link}));
    QVERIFY(xdo({"key", "Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(QStringLiteral("Link zur Highscore")), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(focusOn(main), "after the link dialog", 10000);

    // And the keys reach the game there.
    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitCode(), 0);
}

// Asks the window manager, as a pager or a key binding would, to add a state to the window.
static void requestState(const QString& id, const char* state)
{
    xcb_connection_t* c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id.toUInt();
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = atom(state);
    event.data.data32[3] = 2; // from a pager, which window managers obey
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

static QString xproperty(const QString& id, const char* name)
{
    return run("xprop", {"-id", id, name});
}

void TestEndToEnd::mainWindowStaysItsSize()
{
    if (qEnvironmentVariableIsEmpty("MORVELT_TEST_WM"))
        QSKIP("with no window manager nobody offers full screen or sets a window's state");
    Morvelt game;
    QVERIFY(game.process.waitForStarted());
    // What a window offers: moving and closing (the main window minimising too), no resizing or
    // maximising.
    const auto offersOnly = [](const QString& id, QStringList offered) {
        QTRY_VERIFY_WITH_TIMEOUT(
            xproperty(id, "_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_MOVE"), 10000);
        const QString actions = xproperty(id, "_NET_WM_ALLOWED_ACTIONS");
        offered << "_NET_WM_ACTION_MOVE"
                << "_NET_WM_ACTION_CLOSE";
        for (const QString& action : offered)
            QVERIFY2(actions.contains(action), qPrintable(actions));
        QStringList refused = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"};
        // openbox and xfwm4 offer full screen to every normal window, whatever the window says
        // (the window's Motif hints have no word for it).
        if (!QStringList{"openbox", "xfwm4"}.contains(qEnvironmentVariable("MORVELT_TEST_WM")))
            refused << "_NET_WM_ACTION_FULLSCREEN";
        for (const QString& action : refused)
            QVERIFY2(!actions.contains(action), qPrintable(actions));
    };
    // A full-screen request that the window manager carries out is undone: the window is back
    // at its size and place. The request for "above" that follows it shows that both were read.
    const auto staysItsSize = [](const QString& id) {
        const QRect before = windowGeometry(id);
        requestState(id, "_NET_WM_STATE_FULLSCREEN");
        requestState(id, "_NET_WM_STATE_ABOVE");
        QTRY_VERIFY_WITH_TIMEOUT(xproperty(id, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!xproperty(id, "_NET_WM_STATE").contains("FULLSCREEN")
                                     && windowGeometry(id) == before,
                                 10000);
    };
    const QString box = findWindow(QStringLiteral("Information"));
    QVERIFY(!box.isEmpty());
    offersOnly(box, {});
    staysItsSize(box);
    if (QTest::currentTestFailed())
        return;
    const QString main = closeStartupMessage(box);
    QVERIFY(!main.isEmpty());
    offersOnly(main, {"_NET_WM_ACTION_MINIMIZE"});
    if (QTest::currentTestFailed())
        return;

    staysItsSize(main);

    quitWithB(game.process, main);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
