// SPDX-License-Identifier: MIT
// The hand-over to the browser under key repeat and bursts: a held H hands over once, also when
// the link dialog takes the focus while the key is held, and a burst of presses starts one
// browser, counted from the start that went through.
#include "app/mmain.h"
#include "app/program.h"
#include "support/fakedesktop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QtTest>

using namespace morvelt;
using namespace morvelt::test;

namespace {

// Sends one key-down of H as the window system does, first or repeated, with the server's time
// (0: an event without a time).
void pressH(QWidget& window, bool autoRepeat, quint64 time = 0)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, 0, 0, 0, QStringLiteral("h"),
                    autoRepeat);
    press.setTimestamp(time);
    QApplication::sendEvent(&window, &press);
}

void releaseH(QWidget& window, quint64 time = 0)
{
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    release.setTimestamp(time);
    QApplication::sendEvent(&window, &release);
}

} // namespace

class TestHandOver : public QObject {
    Q_OBJECT
private slots:
    void heldHHandsOverOnce();
    void heldHInLinkModeLeavesTheAddressAlone_data();
    void heldHInLinkModeLeavesTheAddressAlone();
    void burstOfPressesStartsOneBrowser();
    void secondCountsFromTheStartThatWentThrough();
};

void TestHandOver::heldHHandsOverOnce()
{
    FakeDesktop desktop;
    TForm1 form1(desktop);
    form1.FormCreate();
    form1.show();
    QVERIFY(QTest::qWaitForWindowActive(&form1, 30'000));
    Game& g = form1.game();
    QVERIFY(g.AskToSubmit);

    // Held for a while: one press, then the window system's repeats.
    pressH(form1, false);
    for (int i = 0; i < 30; ++i)
        pressH(form1, true);
    releaseH(form1);
    QCOMPARE(desktop.opened, QStringList{Game::HighscorePageUrl()});
    QVERIFY(!g.Timer1.Enabled());

    // Each separate press hands over again, once a burst is over.
    desktop.steady += Game::BrowserBurstMs;
    pressH(form1, false);
    releaseH(form1);
    QCOMPARE(desktop.opened.size(), 2);

    // Repeats of other keys are keys as before: a held P toggles the pause with each repeat.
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
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("keyUps");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("repeats marked as such") << true << false << 0;
    QTest::newRow("unmarked presses, 33 ms apart") << false << false << 33;
    QTest::newRow("unmarked key-up and key-down pairs after 660 ms") << false << true << 660;
}

void TestHandOver::heldHInLinkModeLeavesTheAddressAlone()
{
    QFETCH(bool, marked);
    QFETCH(bool, keyUps);
    QFETCH(int, delayMs);
    FakeDesktop desktop;
    Program program(desktop);
    Game& g = program.Form1.game();
    // "manuellen Link anzeigen"
    g.AskToSubmit = false;
    g.ShowManualLink = true;
    QVERIFY(QTest::qWaitForWindowActive(&program.Form1, 30'000));

    quint64 time = 100000;
    pressH(program.Form1, false, time);
    QVERIFY(program.Form3.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&program.Form3, 30'000));
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, program.Form3.Edit1);
    // The key is still down: its repeats follow the focus into the dialog's field.
    time += delayMs;
    for (int i = 0; i < 40; ++i) {
        if (keyUps)
            releaseH(*focus, time);
        pressH(*focus, marked, marked ? 0 : time);
        time += 33;
    }
    releaseH(*focus);
    QCOMPARE(program.Form3.Edit1->text(), Game::HighscorePageUrl());

    // A new press in the field, after the key was let go, types as in any field.
    time += 500;
    pressH(*focus, false, time);
    QCOMPARE(program.Form3.Edit1->text(), QStringLiteral("h") + Game::HighscorePageUrl());
}

void TestHandOver::burstOfPressesStartsOneBrowser()
{
    FakeDesktop desktop;
    TForm1 form1(desktop);
    form1.FormCreate();
    const QString page = Game::HighscorePageUrl();

    // 200 separate presses within a few milliseconds.
    for (int i = 0; i < 200; ++i) {
        pressH(form1, false);
        releaseH(form1);
    }
    QCOMPARE(desktop.opened, QStringList{page});
}

void TestHandOver::secondCountsFromTheStartThatWentThrough()
{
    // H every 0.8 s for eight seconds: a press a second or more after the last start gets a page.
    FakeDesktop desktop;
    TForm1 form1(desktop);
    form1.FormCreate();
    QList<qint64> starts;
    for (desktop.steady = 0; desktop.steady <= 8000; desktop.steady += 800) {
        const qsizetype before = desktop.opened.size();
        pressH(form1, false);
        releaseH(form1);
        if (desktop.opened.size() > before)
            starts << desktop.steady;
    }
    QCOMPARE(starts, (QList<qint64>{0, 1600, 3200, 4800, 6400, 8000}));

    // A double or triple tap within the second still gives one page; the end of the second
    // gives the next.
    desktop.opened.clear();
    desktop.steady = 20000;
    for (const qint64 at : {20000, 20150, 20300, 20999}) {
        desktop.steady = at;
        pressH(form1, false);
        releaseH(form1);
    }
    QCOMPARE(desktop.opened.size(), 1);
    desktop.steady = 21000;
    pressH(form1, false);
    QCOMPARE(desktop.opened.size(), 2);
}

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
