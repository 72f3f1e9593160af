// SPDX-License-Identifier: MIT
// Tests of the command letters in the states running, paused and over.
#include "game/virtualkeys.h"
#include "support/gametools.h"
#include "support/rig.h"

#include <QtTest>

using namespace morvelt;
using namespace morvelt::test;

namespace {

// The three states a row can start from; bringTo reaches each one from a fresh game.
enum State { Running, Paused, Over };

// Every test starts from the same position: a new game with the food at (250, 0) and five ticks
// run. Paused then takes one 'p'. Over runs ticks until GameRunning turns false, so a game that
// could never end would keep this loop going for ever.
void bringTo(Game& g, State state)
{
    g.NewGame();
    moveFoodTo(g, 250, 0);
    // Five ticks, so the snake has moved before the key and a new game visibly changes the field.
    for (int i = 0; i < 5; ++i)
        g.Timer1Timer();
    if (state == Paused)
        g.FormKeyPress('p');
    if (state == Over)
        while (g.GameRunning)
            g.Timer1Timer();
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void letters_data();
    void letters();
    void repairAfterFoodWasLost();
    void newGameWhilePausedRunsAtOnce();
    void resumeComesOneIntervalLater();
    void pauseUsesUpTheTurnAndResumeWaitsForATick();
};

// Each row names a starting state and a key, then what must hold afterwards: whether the timer
// runs, whether GameRunning is set, whether the field's picture changed and whether the host was
// asked to close.
void TestCommands::letters_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<char>("key");
    QTest::addColumn<bool>("timerAfter");
    QTest::addColumn<bool>("runningAfter");
    QTest::addColumn<bool>("fieldChanges");
    QTest::addColumn<bool>("closes");

    struct Row {
        const char* name;
        State state;
        char key;
        bool timer, running, field, closes;
    };
    // The fields follow the column order: timer is timerAfter, running is runningAfter, field is
    // fieldChanges. char(0xE4) is a byte above 127, to show that no such byte is taken as a
    // command letter.
    const Row rows[] = {
        {"running: b quits", Running, 'b', true, true, false, true},
        {"paused: B quits", Paused, 'B', false, true, false, true},
        {"over: b quits", Over, 'b', false, false, false, true},
        {"running: u with food changes nothing", Running, 'u', true, true, false, false},
        {"paused: U does not resume", Paused, 'U', false, true, false, false},
        {"over: u on the picture places nothing", Over, 'u', false, false, false, false},
        {"running: n starts anew", Running, 'n', true, true, true, false},
        {"paused: N starts a running game", Paused, 'N', true, true, true, false},
        {"over: n starts a running game", Over, 'n', true, true, true, false},
        {"running: p pauses", Running, 'p', false, true, false, false},
        {"paused: P resumes", Paused, 'P', true, true, false, false},
        {"over: p does nothing", Over, 'p', false, false, false, false},
        {"running: other letter does nothing", Running, 'x', true, true, false, false},
        {"running: non-ASCII character does nothing", Running, char(0xE4), true, true, false,
         false},
    };
    // The state travels as an int because its column is int; letters casts it back to State.
    for (const Row& r : rows)
        QTest::newRow(r.name) << int(r.state) << r.key << r.timer << r.running << r.field
                              << r.closes;
}

void TestCommands::letters()
{
    QFETCH(int, state);
    QFETCH(char, key);
    QFETCH(bool, timerAfter);
    QFETCH(bool, runningAfter);
    QFETCH(bool, fieldChanges);
    QFETCH(bool, closes);
    Rig r;
    Game& g = r.g;
    bringTo(g, State(state));
    // A deep copy of the picture as it is before the key, which the comparison below needs.
    const QImage before = g.Field.Image().copy();
    const int headX = g.HeadX;

    g.FormKeyPress(key);
    QCOMPARE(g.Timer1.Enabled(), timerAfter);
    QCOMPARE(g.GameRunning, runningAfter);
    QCOMPARE(g.Field.Image() != before, fieldChanges);
    // The host counts close requests, so a quitting key must cause exactly one and any other key
    // none.
    QCOMPARE(r.host.closes, closes ? 1 : 0);
    // When the picture stays the same the head must not have moved either, so the key did not step
    // the snake.
    if (!fieldChanges)
        QCOMPARE(g.HeadX, headX);
}

// In a paused game with no food on the field, 'U' places exactly one food cell and leaves the
// timer stopped, so the game stays paused.
void TestCommands::repairAfterFoodWasLost()
{
    Rig r;
    Game& g = r.g;
    bringTo(g, Paused);
    removeFood(g);
    g.FormKeyPress('U');
    QCOMPARE(cellsOf(g, FoodColor).size(), 1);
    QVERIFY(!g.Timer1.Enabled());
}

// The starts count rises by exactly one, so 'n' in a paused game restarts the timer instead of
// waiting for a resume.
void TestCommands::newGameWhilePausedRunsAtOnce()
{
    Rig r;
    Game& g = r.g;
    bringTo(g, Paused);
    const int starts = r.timer.starts;
    g.FormKeyPress('n');
    QVERIFY(r.timer.Enabled());
    QCOMPARE(r.timer.starts, starts + 1); // started afresh: the first tick is one interval away
}

// The two starts are the one from NewGame and the one from resuming; the single stop comes from
// the pause.
void TestCommands::resumeComesOneIntervalLater()
{
    Rig r;
    Game& g = r.g;
    g.NewGame();
    g.FormKeyPress('p');
    g.FormKeyPress('p');
    QVERIFY(r.timer.Enabled());
    QCOMPARE(r.timer.stops, 1);
    QCOMPARE(r.timer.starts, 2); // the pause stopped it, so resuming starts a full interval
}

// A real key press sends a key-down before the character, so each 'p' is preceded by the key-down
// of 'P'. After pausing and resuming, a Down key before the next tick leaves the step at 10 pixels
// to the right; once a tick has passed, the same key turns the step to 10 pixels down.
void TestCommands::pauseUsesUpTheTurnAndResumeWaitsForATick()
{
    Rig r;
    Game& g = r.g;
    bringTo(g, Running);
    // The key-down of "P" reaches the steering rule first.
    g.FormKeyDown('P');
    g.FormKeyPress('p');
    g.FormKeyDown('P');
    g.FormKeyPress('p');
    QVERIFY(g.Timer1.Enabled());
    g.FormKeyDown(vk::Down); // ignored until the next tick
    QCOMPARE(QPoint(g.StepX, g.StepY), QPoint(10, 0));
    g.Timer1Timer();
    g.FormKeyDown(vk::Down);
    QCOMPARE(QPoint(g.StepX, g.StepY), QPoint(0, 10));
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
