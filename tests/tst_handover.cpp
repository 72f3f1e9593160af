// SPDX-License-Identifier: MIT
// The hand-over to the browser under key repeat and bursts: a held H hands over once, also when
// the link dialog takes the focus while the key is held, and a burst of presses starts one
// browser, counted from the start that went through. The rule runs on the key events' own
// times, which each row gives: nothing sleeps.
#include "app/mmain.h"
#include "app/program.h"
#include "support/fakedesktop.h"
#include "support/rig.h"

#include <QApplication>
#include <QKeyEvent>
#include <QtTest>

using namespace morvelt;
using namespace morvelt::test;

namespace {

// One key event of H as the window system gives it: a key-down (first or `repeat`ed) or a
// key-up, at its time (0: an event without a time).
struct KeyH {
    bool down;
    bool repeat;
    quint64 time;
};
using Keys = QList<KeyH>;

// A tap: down, and up 50 ms later (at the same time where the event carries none).
Keys tap(quint64 time)
{
    return {{true, false, time}, {false, false, time == 0 ? 0 : time + 50}};
}

// How the window system repeats a held key: marked as repeats; unmarked, as presses a repeat
// interval apart; or as X sends them without its detectable auto-repeat, each a key-up and a
// key-down at one time.
enum class Repeats { Marked, UnmarkedPresses, KeyUpKeyDownPairs };

// H pressed at `time`, repeated `count` times every `intervalMs` from `delayMs` on, then let go.
Keys hold(quint64 time, Repeats repeats, int delayMs, int intervalMs, int count)
{
    Keys keys{{true, false, time}};
    quint64 at = time + delayMs;
    for (int i = 0; i < count; ++i, at += intervalMs) {
        if (repeats == Repeats::KeyUpKeyDownPairs)
            keys.append({false, false, at});
        keys.append({true, repeats == Repeats::Marked, at});
    }
    keys.append({false, false, at});
    return keys;
}

void send(QWidget& window, const KeyH& key)
{
    QKeyEvent event(key.down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier,
                    QStringLiteral("h"), key.repeat);
    event.setTimestamp(key.time);
    QApplication::sendEvent(&window, &event);
}

} // namespace

Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(Repeats)

class TestHandOver : public QObject {
    Q_OBJECT
private slots:
    void handOvers_data();
    void handOvers();
    void pressWithoutATimeIsAPressOfItsOwn();
    void mainWindowPassesRepeatsAndTimes();
    void heldHInLinkModeLeavesTheAddressAlone_data();
    void heldHInLinkModeLeavesTheAddressAlone();
};

void TestHandOver::handOvers_data()
{
    QTest::addColumn<Keys>("keys");
    // The times of the key-downs that handed the page to the browser.
    QTest::addColumn<QList<quint64>>("starts");

    // Held for three seconds, past the burst: the repeats as the window systems send them.
    QTest::newRow("held, repeats marked from a repeat delay of 1.5 s on")
        << hold(1000, Repeats::Marked, 1500, 40, 40) << QList<quint64>{1000};
    QTest::newRow("held, unmarked presses 33 ms apart")
        << hold(1000, Repeats::UnmarkedPresses, 33, 33, 90) << QList<quint64>{1000};
    QTest::newRow("held, X's pairs from a repeat delay of 1.5 s on")
        << hold(1000, Repeats::KeyUpKeyDownPairs, 1500, 40, 40) << QList<quint64>{1000};
    QTest::newRow("a new press after a hold, once the burst is over")
        << hold(1000, Repeats::Marked, 660, 40, 10) + tap(2500) << QList<quint64>{1000, 2500};

    Keys burst;
    for (quint64 at = 1000; at <= 2200; at += 150)
        burst += tap(at);
    QTest::newRow("a burst of presses 150 ms apart")
        << burst << QList<quint64>{1000, 2050}; // the second counts from the start at 1000
    Keys everyEighth;
    for (quint64 at = 10000; at <= 18000; at += 800)
        everyEighth += tap(at);
    QTest::newRow("a press every 0.8 s: the start a second or more before gets the next")
        << everyEighth << QList<quint64>{10000, 11600, 13200, 14800, 16400, 18000};
    QTest::newRow("a double and a triple tap within the second, then its end")
        << tap(20000) + tap(20150) + tap(20300) + tap(20850) + tap(21000)
        << QList<quint64>{20000, 21000};
    QTest::newRow("the second's last millisecond is in the burst")
        << tap(20000) + tap(20999) << QList<quint64>{20000};
    QTest::newRow("presses without a time are one burst")
        << tap(0) + tap(0) + tap(0) + tap(0) + tap(0) << QList<quint64>{0};
}

void TestHandOver::handOvers()
{
    QFETCH(Keys, keys);
    QFETCH(QList<quint64>, starts);
    Rig r;
    Game& g = r.g;
    QVERIFY(g.AskToSubmit);
    g.NewGame();
    QList<quint64> started;
    quint64 now = 0;
    r.desktop.onOpen = [&](const QString& url) {
        QCOMPARE(url, Game::HighscorePageUrl());
        started << now;
    };
    for (const KeyH& key : keys) {
        now = key.time;
        if (key.down)
            g.FormKeyPress('h', key.repeat, key.time);
        else
            g.HandOver.Released('h', key.time);
    }
    QCOMPARE(started, starts);
    QVERIFY(!g.Timer1.Enabled()); // every press that counts pauses
}

void TestHandOver::pressWithoutATimeIsAPressOfItsOwn()
{
    // An event without a time (a synthetic one) is never taken for a repeat: each pauses the
    // game and shows the link dialog again.
    Rig r;
    Game& g = r.g;
    g.AskToSubmit = false;
    g.NewGame();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(g.Timer1.Enabled());
        g.FormKeyPress('h');
        QVERIFY(!g.Timer1.Enabled());
        g.HandOver.Released('h', 0);
        g.FormKeyPress('p');
    }
    QCOMPARE(r.host.links.size(), 3);
}

void TestHandOver::mainWindowPassesRepeatsAndTimes()
{
    // The main window hands the rule each key's repeat mark, its time and the key-ups: holds
    // whose first repeat comes after the burst's second (marked, and as X's unmarked pairs) are
    // one press each, and a press seconds after a hold is one of its own.
    FakeDesktop desktop;
    TForm1 form1(desktop);
    form1.FormCreate();
    for (const KeyH& key : hold(1000, Repeats::Marked, 1500, 40, 10) + tap(5000)
                               + hold(10000, Repeats::KeyUpKeyDownPairs, 1500, 40, 10))
        send(form1, key);
    QCOMPARE(desktop.opened, QStringList(3, Game::HighscorePageUrl()));

    // Repeats of other keys are keys as before: a held P toggles the pause with each repeat.
    Game& g = form1.game();
    QTest::keyClick(&form1, Qt::Key_P);
    QVERIFY(g.Timer1.Enabled());
    QKeyEvent repeatP(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), true);
    QApplication::sendEvent(&form1, &repeatP);
    QVERIFY(!g.Timer1.Enabled());
}

void TestHandOver::heldHInLinkModeLeavesTheAddressAlone_data()
{
    // How the repeats reach the window that took the focus: marked as repeats, or unmarked as
    // presses a repeat interval apart, or as X sends them without its detectable auto-repeat:
    // each a key-up and a key-down at one time, the first after the repeat delay (660 ms).
    QTest::addColumn<Repeats>("repeats");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("repeats marked as such, after 660 ms") << Repeats::Marked << 660;
    QTest::newRow("unmarked presses, 33 ms apart") << Repeats::UnmarkedPresses << 33;
    QTest::newRow("unmarked key-up and key-down pairs after 660 ms")
        << Repeats::KeyUpKeyDownPairs << 660;
}

void TestHandOver::heldHInLinkModeLeavesTheAddressAlone()
{
    QFETCH(Repeats, repeats);
    QFETCH(int, delayMs);
    FakeDesktop desktop;
    Program program(desktop);
    Game& g = program.Form1.game();
    // "manuellen Link anzeigen"
    g.AskToSubmit = false;
    g.ShowManualLink = true;
    QVERIFY(QTest::qWaitForWindowActive(&program.Form1, 30'000));

    const Keys held = hold(100000, repeats, delayMs, 33, 40);
    send(program.Form1, held.first());
    QVERIFY(program.Form3.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&program.Form3, 30'000));
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, program.Form3.Edit1);
    // The key is still down: its repeats follow the focus into the dialog's field.
    for (const KeyH& key : held.mid(1))
        send(*focus, key);
    QCOMPARE(program.Form3.Edit1->text(), Game::HighscorePageUrl());

    // A new press in the field, after the key was let go, types as in any field.
    send(*focus, tap(held.last().time + 500).first());
    QCOMPARE(program.Form3.Edit1->text(), QStringLiteral("h") + Game::HighscorePageUrl());
}

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
