// SPDX-License-Identifier: MIT
// Tests of the rules behind the settings: the level table and the highscore modes.
#include "game/game.h"
#include "game/settings.h"
#include "support/fakehost.h"
#include "support/faketimer.h"

#include <QtTest>

using namespace morvelt;
using namespace morvelt::test;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void levelTable_data();
    void levelTable();
    void highscoreModes_data();
    void highscoreModes();
};

void TestSettings::levelTable_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("interval");
    const int intervals[] = {225, 200, 175, 150, 125, 100, 75, 50, 25};
    for (int level = MinLevel; level <= MaxLevel; ++level)
        QTest::addRow("level %d", level) << level << intervals[level - 1];
}

void TestSettings::levelTable()
{
    QFETCH(int, level);
    QFETCH(int, interval);
    QCOMPARE(IntervalOfLevel(level), interval);
    // The level field reads the level back from the interval, as a whole number.
    QCOMPARE(LevelTextOfInterval(interval), QString::number(level));
}

void TestSettings::highscoreModes_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("changes");
    QTest::newRow("fragen nach Autoeintrag") << 0 << true << false << true;
    QTest::newRow("manuellen Link anzeigen") << 1 << false << true << true;
    QTest::newRow("Ausschalten") << 2 << false << false << true;
    QTest::newRow("no selection") << -1 << false << false << false;
}

void TestSettings::highscoreModes()
{
    QFETCH(int, item);
    QFETCH(bool, ask);
    QFETCH(bool, manual);
    QFETCH(bool, changes);
    FakeHost host;
    FakeTimer timer;
    Game g(host, timer);
    // Start from each of the two other flag pairs, so every item must set both flags.
    for (const auto& [askBefore, manualBefore] : {std::pair{true, true}, std::pair{false, false}}) {
        g.AskToSubmit = askBefore;
        g.ShowManualLink = manualBefore;
        ApplyHighscoreMode(g, item);
        QCOMPARE(g.AskToSubmit, changes ? ask : askBefore);
        QCOMPARE(g.ShowManualLink, changes ? manual : manualBefore);
    }
}

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
