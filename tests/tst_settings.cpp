// SPDX-License-Identifier: MIT
// Tests of the rules behind the settings: the level table, and a level and mode applied to the
// game.
#include "game/game.h"
#include "game/settings.h"
#include "support/rig.h"

#include <QtTest>

#include <optional>

using namespace morvelt;
using namespace morvelt::test;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void levelTable_data();
    void levelTable();
    void applySettings_data();
    void applySettings();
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

void TestSettings::applySettings_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<std::optional<HighscoreMode>>("mode"); // none: the list has no selection
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("ask"); // the flags the mode sets; without a mode they stay
    QTest::addColumn<bool>("manual");
    using M = HighscoreMode;
    QTest::newRow("level 1, ask") << 1 << std::optional(M::Ask) << 225 << true << false;
    QTest::newRow("level 6, manual link")
        << 6 << std::optional(M::ManualLink) << 100 << false << true;
    QTest::newRow("level 9, off") << 9 << std::optional(M::Off) << 25 << false << false;
    QTest::newRow("level 5, no mode") << 5 << std::optional<M>() << 125 << false << false;
    // Outside 1..9 the level is taken as it is and the interval follows the same rule.
    QTest::newRow("level 0") << 0 << std::optional(M::ManualLink) << 250 << false << true;
    QTest::newRow("level 10") << 10 << std::optional(M::Ask) << 0 << true << false;
    QTest::newRow("level -1") << -1 << std::optional(M::Off) << 275 << false << false;
}

void TestSettings::applySettings()
{
    QFETCH(int, level);
    QFETCH(std::optional<HighscoreMode>, mode);
    QFETCH(int, interval);
    QFETCH(bool, ask);
    QFETCH(bool, manual);
    // Start from both flags set and from both clear, and from a level and an interval that no
    // row asks for, so every row must write all four values.
    for (const auto& [askBefore, manualBefore] : {std::pair{true, true}, std::pair{false, false}}) {
        Rig r;
        Game& g = r.g;
        r.timer.interval = 999;
        g.Level = 42;
        g.AskToSubmit = askBefore;
        g.ShowManualLink = manualBefore;
        ApplySettings(g, level, mode);
        QCOMPARE(r.timer.interval, interval);
        QCOMPARE(g.Level, level);
        QCOMPARE(g.AskToSubmit, mode ? ask : askBefore);
        QCOMPARE(g.ShowManualLink, mode ? manual : manualBefore);
    }
}

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
