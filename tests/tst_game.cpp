// SPDX-License-Identifier: MIT
// Tests of the game's rules: food placement, new game, the tick, steering and game over.
#include "game/virtualkeys.h"
#include "support/gametools.h"
#include "support/rig.h"
#include "support/vectors.h"

#include <QtTest>

#include <climits>
#include <random>
#include <set>

using namespace morvelt;
using namespace morvelt::test;

namespace {

using vk::Down;
using vk::Left;
using vk::Right;
using vk::Up;

bool isSentinel(const Game& g, int k)
{
    return g.BodyX[k] == g.Field.Width() && g.BodyY[k] == g.Field.Height();
}

// A new game whose food lies out of the snake's way, in the top-right corner.
void freshGame(Game& g)
{
    g.NewGame();
    moveFoodTo(g, 250, 0);
}

// Checks the body record against the field. Returns an empty text when all holds.
QString invariantBroken(const Game& g)
{
    const int W = g.Field.Width(), H = g.Field.Height();
    std::set<std::pair<int, int>> live;
    for (int k = 0; k < g.BodyCount; ++k)
        if (!isSentinel(g, k))
            live.insert({g.BodyX[k], g.BodyY[k]});
    for (int k = g.BodyCount + 1; k < Game::BodyCapacity; ++k)
        if (!isSentinel(g, k))
            return QStringLiteral("entry %1 above BodyCount %2 is no sentinel")
                .arg(k)
                .arg(g.BodyCount);

    for (int cy = 0; cy < H; cy += Game::CellSize)
        for (int cx = 0; cx < W; cx += Game::CellSize) {
            const Color first = g.Field.GetPixel(cx, cy);
            if (first != BackgroundColor && first != SnakeColor && first != FoodColor)
                return QStringLiteral("cell (%1, %2) shows %3").arg(cx).arg(cy).arg(first, 6, 16);
            for (int y = cy; y < cy + Game::CellSize; ++y)
                for (int x = cx; x < cx + Game::CellSize; ++x)
                    if (g.Field.GetPixel(x, y) != first)
                        return QStringLiteral("cell (%1, %2) is not of one colour").arg(cx).arg(cy);
            const bool white = first == SnakeColor;
            if (white != (live.count({cx, cy}) == 1))
                return QStringLiteral("cell (%1, %2) is %3 but %4 a live body entry")
                    .arg(cx)
                    .arg(cy)
                    .arg(white ? "white" : "not white", white ? "not" : "is");
        }
    return {};
}

} // namespace

class TestGame : public QObject {
    Q_OBJECT
private slots:
    // Food
    void placementUsesOnlyEligibleCells();
    void drawsAgainWhileTheCellIsWhite_data();
    void drawsAgainWhileTheCellIsWhite();
    void fullFieldGetsNoFood();
    void repairFood_data();
    void repairFood();

    // New game
    void newGameSetsUpTheStart();
    void newGameReplacesAnyGame_data();
    void newGameReplacesAnyGame();
    void newGameWhileRunningKeepsTheTimerCadence();

    // Tick
    void snakeGrowsOutOfTheStartCell();
    void foodUnderTheStartCell();
    void grownSnakeShowsTheNewCellAfterItsLength();
    void headOnTheTailCellEndsTheGame();
    void headLeavingTheField_data();
    void headLeavingTheField();
    void steering_data();
    void steering();
    void steeringOnlyWhileTheTimerRuns();
    void gameOverPicture();
    void eatingWithFullBodyArrays();

    // Status line
    void percentText_data();
    void percentText();
    void statusAfterEating();
    void statusBeyondTheFullField_data();
    void statusBeyondTheFullField();

    void randomGamesKeepTheBodyAndTheFieldInStep();
};

void TestGame::placementUsesOnlyEligibleCells()
{
    Rig r;
    Game& g = r.g;
    std::set<int> xs, ys;
    for (int seed = 0; seed < 4000; ++seed) {
        g.ClearField();
        r.desktop.timeOfDay = seed * 7919 % 86'400'000;
        g.PlaceFood();
        const auto food = cellsOf(g, FoodColor);
        QCOMPARE(food.size(), 1);
        QVERIFY(cellIs(g, food[0].x(), food[0].y(), FoodColor));
        xs.insert(food[0].x());
        ys.insert(food[0].y());
    }
    std::set<int> wantX, wantY;
    for (int x = 0; x <= 250; x += 10)
        wantX.insert(x);
    for (int y = 0; y <= 180; y += 10)
        wantY.insert(y);
    QVERIFY2(xs == wantX, "x must run over 0..250 and never reach 260");
    QVERIFY2(ys == wantY, "y must run over 0..180 and never reach 190");
}

void TestGame::drawsAgainWhileTheCellIsWhite_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<uint>("freeColour");
    QTest::newRow("black cell at the origin") << 0 << 0 << uint(BackgroundColor);
    QTest::newRow("black cell at the last eligible corner") << 250 << 180 << uint(BackgroundColor);
    QTest::newRow("lime cell in the middle is taken") << 130 << 90 << uint(FoodColor);
}

void TestGame::drawsAgainWhileTheCellIsWhite()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(uint, freeColour);
    Rig r;
    Game& g = r.g;
    for (int seed : {1, 777, 86'399'999}) {
        r.desktop.timeOfDay = seed;
        g.Field.BrushColor = g.Field.PenColor = SnakeColor;
        g.Field.Rectangle(0, 0, 270, 200);
        g.Field.BrushColor = g.Field.PenColor = freeColour;
        g.Field.Rectangle(x, y, x + 10, y + 10);
        g.PlaceFood();
        QVERIFY(cellIs(g, x, y, FoodColor));
        QCOMPARE(cellsOf(g, SnakeColor).size(), 540 - 1);
    }
}

void TestGame::fullFieldGetsNoFood()
{
    Rig r;
    Game& g = r.g;
    g.Field.BrushColor = g.Field.PenColor = SnakeColor;
    g.Field.Rectangle(0, 0, 270, 200);
    // The rightmost column and the bottom row are free, but food never goes there.
    g.EraseCell(260, 50);
    g.EraseCell(100, 190);
    g.PlaceFood(); // must return instead of drawing for ever
    QVERIFY(cellsOf(g, FoodColor).isEmpty());
    QCOMPARE(cellsOf(g, SnakeColor).size(), 538);
}

void TestGame::repairFood_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("addsFood");
    QTest::newRow("food on the field: nothing changes") << "food" << false;
    QTest::newRow("food lost: exactly one is added") << "lost" << true;
    QTest::newRow("game-over picture counts as food") << "over" << false;
}

void TestGame::repairFood()
{
    QFETCH(QString, field);
    QFETCH(bool, addsFood);
    Rig r;
    Game& g = r.g;
    freshGame(g);
    for (int i = 0; i < 5; ++i)
        g.Timer1Timer();
    if (field == "lost")
        removeFood(g);
    if (field == "over")
        while (g.GameRunning)
            g.Timer1Timer();
    const QImage before = g.Field.Image().copy();
    g.RepairFood();
    if (addsFood) {
        const auto food = cellsOf(g, FoodColor);
        QCOMPARE(food.size(), 1);
        QVERIFY(cellIs(g, food[0].x(), food[0].y(), FoodColor));
        QCOMPARE(cellsOf(g, SnakeColor).size(), 5);
    } else {
        QCOMPARE(g.Field.Image(), before);
    }
}

void TestGame::newGameSetsUpTheStart()
{
    const DefaultLocale locale_(QLocale::c()); // the decimal point, whatever the machine's locale
    Rig r;
    Game& g = r.g;
    g.NewGame();
    QVERIFY(g.GameRunning);
    QVERIFY(g.Timer1.Enabled());
    QCOMPARE(g.HeadX, 0);
    QCOMPARE(g.HeadY, 100);
    QCOMPARE(g.StepX, 10);
    QCOMPARE(g.StepY, 0);
    QCOMPARE(g.Score, 0);
    QCOMPARE(g.BodyCount, 10);
    for (int k = 0; k < 10; ++k)
        QVERIFY(isSentinel(g, k));
    QCOMPARE(g.BodyX[10], 0);
    QCOMPARE(g.BodyY[10], 100);
    QVERIFY(cellsOf(g, SnakeColor).isEmpty());
    QCOMPARE(cellsOf(g, FoodColor).size(), 1);
    QCOMPARE(r.host.score, QStringLiteral("Punkte: 0"));
    QCOMPARE(r.host.foodEaten, QStringLiteral("Futter gefressen: 0"));
    QCOMPARE(r.host.progress, 10);
    QCOMPARE(r.host.percent, QStringLiteral("1.85 % der max.Länge"));
    QCOMPARE(invariantBroken(g), QString());
}

void TestGame::newGameReplacesAnyGame_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("running") << "running";
    QTest::newRow("paused") << "paused";
    QTest::newRow("over") << "over";
}

void TestGame::newGameReplacesAnyGame()
{
    QFETCH(QString, state);
    Rig r;
    Game& g = r.g;
    g.Level = 3;
    freshGame(g);
    // Grow the snake by two foods laid in its path, then bring it to the asked state.
    moveFoodTo(g, 30, 100);
    for (int i = 0; i < 6; ++i)
        g.Timer1Timer();
    moveFoodTo(g, 80, 100);
    for (int i = 0; i < 8; ++i)
        g.Timer1Timer();
    QCOMPARE(g.BodyCount, 12);
    if (state == "paused")
        g.Timer1.SetEnabled(false);
    if (state == "over")
        while (g.GameRunning)
            g.Timer1Timer();
    const int oldCount = g.BodyCount;

    g.NewGame();
    QVERIFY(g.GameRunning);
    QVERIFY(g.Timer1.Enabled());
    QCOMPARE(g.Level, 3);
    for (int k = 0; k <= oldCount; ++k)
        if (k != 10)
            QVERIFY2(isSentinel(g, k),
                     qPrintable(QStringLiteral("entry %1 kept a position").arg(k)));
    // No cell of the old game is erased in the new one: the field and the record stay in step.
    moveFoodTo(g, 250, 0);
    for (int i = 0; i < 15; ++i) {
        g.Timer1Timer();
        QCOMPARE(invariantBroken(g), QString());
    }
}

void TestGame::newGameWhileRunningKeepsTheTimerCadence()
{
    Rig r;
    Game& g = r.g;
    g.NewGame();
    QCOMPARE(r.timer.starts, 1);
    g.NewGame(); // running: the r.timer goes on as it was, not restarted
    QCOMPARE(r.timer.starts, 1);
    QCOMPARE(r.timer.stops, 0);

    g.Timer1.SetEnabled(false); // paused: the new game starts the r.timer, one interval away
    g.NewGame();
    QCOMPARE(r.timer.starts, 2);
}

void TestGame::snakeGrowsOutOfTheStartCell()
{
    Rig r;
    Game& g = r.g;
    freshGame(g);
    g.Timer1Timer();
    QVERIFY(cellIs(g, 0, 100, SnakeColor));
    QCOMPARE(g.HeadX, 10);
    QCOMPARE(g.HeadY, 100);
    for (int i = 1; i < 10; ++i)
        g.Timer1Timer();
    QCOMPARE(cellsOf(g, SnakeColor).size(), 10);
    for (int tick = 11; tick <= 15; ++tick) {
        g.Timer1Timer();
        const auto white = cellsOf(g, SnakeColor);
        QCOMPARE(white.size(), 10);
        QCOMPARE(white.first(), QPoint((tick - 10) * 10, 100)); // the tail moved on
    }
}

void TestGame::foodUnderTheStartCell()
{
    Rig r;
    Game& g = r.g;
    g.Level = 4;
    g.NewGame();
    // The fake clock stands still, so every placement draws the same cell: the food the tick
    // places lands where the game's first food lay, away from the start cell.
    const QVector<QPoint> first = cellsOf(g, FoodColor);
    QCOMPARE(first.size(), 1);
    QVERIFY(first.first() != QPoint(0, 100));
    moveFoodTo(g, 0, 100);
    g.Timer1Timer();
    QCOMPARE(g.Score, 4);
    QCOMPARE(r.host.foodEaten, QStringLiteral("Futter gefressen: 1"));
    QCOMPARE(r.host.score, QStringLiteral("Punkte: 4"));
    QVERIFY(cellIs(g, 0, 100, SnakeColor));
    QCOMPARE(g.BodyCount, 11);
    QCOMPARE(cellsOf(g, FoodColor), first);
}

void TestGame::grownSnakeShowsTheNewCellAfterItsLength()
{
    Rig r;
    Game& g = r.g;
    freshGame(g);
    for (int i = 0; i < 12; ++i) // settled: ten cells
        g.Timer1Timer();
    const int n = g.BodyCount;
    moveFoodTo(g, g.HeadX, g.HeadY);
    g.Timer1Timer(); // tick T eats
    QCOMPARE(g.BodyCount, n + 1);
    QCOMPARE(r.host.progress, n + 1);
    moveFoodTo(g, 250, 180); // keep later food out of the way
    // After tick T + j the snake shows n cells, and n + 1 from j = n + 1 on.
    for (int j = 0; j <= n + 2; ++j) {
        if (j > 0)
            g.Timer1Timer();
        QCOMPARE(cellsOf(g, SnakeColor).size(), j >= n + 1 ? n + 1 : n);
    }
}

void TestGame::headOnTheTailCellEndsTheGame()
{
    Rig r;
    Game& g = r.g;
    freshGame(g);
    // A ring of exactly ten cells: two columns, five rows, starting at (0, 100).
    const std::map<int, int> keyBeforeTick{{2, Down}, {6, Left}, {7, Up}};
    for (int tick = 1; tick <= 10; ++tick) {
        if (keyBeforeTick.count(tick))
            g.FormKeyDown(keyBeforeTick.at(tick));
        g.Timer1Timer();
        QVERIFY(g.GameRunning);
    }
    QCOMPARE(QPoint(g.HeadX, g.HeadY), QPoint(0, 100));
    QCOMPARE(QPoint(g.BodyX[0], g.BodyY[0]), QPoint(0, 100)); // still the tail
    g.Timer1Timer();
    QVERIFY(!g.GameRunning);
}

void TestGame::headLeavingTheField_data()
{
    QTest::addColumn<QString>("keys"); // one character per tick: U, D, L, R or '.'
    QTest::addColumn<QPoint>("lastCell");
    QTest::newRow("right edge") << QString(27, '.') << QPoint(260, 100);
    QTest::newRow("top edge") << QStringLiteral("U") + QString(10, '.') << QPoint(0, 0);
    QTest::newRow("bottom edge") << QStringLiteral("D") + QString(9, '.') << QPoint(0, 190);
    QTest::newRow("left edge") << QStringLiteral("UL") << QPoint(0, 90);
}

void TestGame::headLeavingTheField()
{
    QFETCH(QString, keys);
    QFETCH(QPoint, lastCell);
    Rig r;
    Game& g = r.g;
    freshGame(g);
    for (QChar k : keys) {
        const int vk = k == 'U' ? Up : k == 'D' ? Down : k == 'L' ? Left : k == 'R' ? Right : 0;
        if (vk)
            g.FormKeyDown(vk);
        g.Timer1Timer();
        QVERIFY(g.GameRunning);
    }
    // The last inside cell is painted; the position outside is tested only at the next tick.
    QVERIFY(cellIs(g, lastCell.x(), lastCell.y(), SnakeColor));
    const QPoint head(g.HeadX, g.HeadY);
    QVERIFY(!QRect(0, 0, 270, 200).contains(head));
    g.Timer1Timer();
    QVERIFY(!g.GameRunning);
    QVERIFY(!g.Timer1.Enabled());
    QCOMPARE(QPoint(g.HeadX, g.HeadY), head);
}

void TestGame::steering_data()
{
    QTest::addColumn<QList<int>>("keys"); // key-downs within one tick
    QTest::addColumn<QPoint>("step");
    QTest::newRow("reversal refused") << QList<int>{Left} << QPoint(10, 0);
    QTest::newRow("reversal uses up the turn") << QList<int>{Left, Up} << QPoint(10, 0);
    QTest::newRow("first arrow wins") << QList<int>{Up, Down} << QPoint(0, -10);
    QTest::newRow("down") << QList<int>{Down} << QPoint(0, 10);
    QTest::newRow("a letter uses up the turn") << QList<int>{'P', Up} << QPoint(10, 0);
    QTest::newRow("a modifier uses up the turn") << QList<int>{16, Down} << QPoint(10, 0);
}

void TestGame::steering()
{
    QFETCH(QList<int>, keys);
    QFETCH(QPoint, step);
    Rig r;
    Game& g = r.g;
    freshGame(g);
    for (int k : keys)
        g.FormKeyDown(k);
    QCOMPARE(QPoint(g.StepX, g.StepY), step);
    QVERIFY(g.KeyTaken);
    g.Timer1Timer(); // a new tick: a new turn
    QVERIFY(!g.KeyTaken);
    g.FormKeyDown(step.y() == 0 ? Down : Right);
    QCOMPARE(QPoint(g.StepX, g.StepY), step.y() == 0 ? QPoint(0, 10) : QPoint(10, 0));
}

void TestGame::steeringOnlyWhileTheTimerRuns()
{
    Rig r;
    Game& g = r.g;
    freshGame(g);
    g.Timer1.SetEnabled(false);
    g.FormKeyDown(Down);
    QCOMPARE(QPoint(g.StepX, g.StepY), QPoint(10, 0));
    QVERIFY(!g.KeyTaken);
}

void TestGame::gameOverPicture()
{
    Rig r;
    Game& g = r.g;
    freshGame(g);
    while (g.GameRunning)
        g.Timer1Timer();
    QVERIFY(!g.Timer1.Enabled());
    QCOMPARE(g.Score, 0);
    // White one-pixel frame from (3, 40) to (266, 159).
    for (QPoint p :
         {QPoint(3, 40), QPoint(266, 40), QPoint(3, 159), QPoint(266, 159), QPoint(130, 159)})
        QCOMPARE(g.Field.GetPixel(p.x(), p.y()), SnakeColor);
    for (QPoint p :
         {QPoint(2, 40), QPoint(267, 100), QPoint(100, 160), QPoint(4, 41), QPoint(100, 39)})
        QCOMPARE(g.Field.GetPixel(p.x(), p.y()), BackgroundColor);
    // Lime text in the frame, no other colours anywhere.
    int lime = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 270; ++x) {
            const Color c = g.Field.GetPixel(x, y);
            QVERIFY(c == BackgroundColor || c == SnakeColor || c == FoodColor);
            if (c == FoodColor) {
                ++lime;
                QVERIFY(x >= 30 && x < 266 && y >= 50 && y < 159);
            }
        }
    QVERIFY(lime > 300);
    // Score 0: nothing is asked or shown.
    QCOMPARE(r.desktop.questions, 0);
    QVERIFY(r.desktop.opened.isEmpty() && r.host.links.isEmpty());
}

void TestGame::eatingWithFullBodyArrays()
{
    Rig r;
    Game& g = r.g;
    // The longest record the arrays hold: 549 entries and the head entry.
    eatWithRecordOf(g, Game::BodyCapacity - 1);
    const int score = g.Score;
    g.Timer1Timer();
    QCOMPARE(g.Score, score + g.Level);            // the food still scores
    QCOMPARE(g.BodyCount, Game::BodyCapacity - 1); // but the record cannot grow
    QCOMPARE(g.BodyX[g.BodyCount], g.HeadX);
    QCOMPARE(g.BodyY[g.BodyCount], g.HeadY);
    QVERIFY(isSentinel(g, 0)); // nothing spilled over into the other array
    QCOMPARE(invariantBroken(g), QString());
}

void TestGame::percentText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany),
                  en(QLocale::English, QLocale::UnitedStates);
    // Every position of the game's bar, in each locale form, from the shared table.
    QVERIFY2(!vectors().rows.isEmpty(), "tests/data/vectors.tsv is read");
    for (const Vector& v : vectors().rows)
        for (std::size_t i = 0; v.body <= 540 && i < percentForms().size(); ++i)
            QTest::addRow("position %d of 540, %s", v.body, percentForms()[i].name)
                << percentForms()[i].locale << v.body << v.percent[i] << 540;
    QTest::newRow("ten percent, C locale") << c << 54 << "10" << 540;
    QTest::newRow("nothing") << de << 0 << "0" << 540;
    QTest::newRow("above the maximum") << de << 549 << "101,67" << 540;
    QTest::newRow("trailing zero after the separator dropped") << en << 7 << "1.3" << 540;
    // With 32 as maximum the hundredths fall on exact halves: ties go to the even neighbour.
    QTest::newRow("tie rounds down to even") << en << 1 << "3.12" << 32;
    QTest::newRow("tie rounds up to even") << en << 3 << "9.38" << 32;
    QTest::newRow("tie rounds down to even, comma") << de << 5 << "15,62" << 32;
}

void TestGame::percentText()
{
    QFETCH(QLocale, locale);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QCOMPARE(PercentText(position, maximum, locale), text);
}

void TestGame::statusAfterEating()
{
    const DefaultLocale locale_(QLocale(QLocale::German, QLocale::Germany));
    Rig r;
    Game& g = r.g;
    g.Level = 9;
    freshGame(g);
    QCOMPARE(r.host.percent, QStringLiteral("1,85 % der max.Länge"));
    moveFoodTo(g, 0, 100);
    r.host.score.clear();
    g.Timer1Timer();
    QCOMPARE(r.host.score, QStringLiteral("Punkte: 9"));
    QCOMPARE(r.host.foodEaten, QStringLiteral("Futter gefressen: 1"));
    QCOMPARE(r.host.progress, 11);
    QCOMPARE(r.host.percent, QStringLiteral("2,04 % der max.Länge"));
    // A tick without food leaves the status line alone.
    r.host.score.clear();
    moveFoodTo(g, 250, 0);
    g.Timer1Timer();
    QVERIFY(r.host.score.isEmpty());
}

void TestGame::statusBeyondTheFullField_data()
{
    QTest::addColumn<int>("before"); // BodyCount before the snake eats
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("percent");
    QTest::newRow("reaching the full field") << 539 << 540 << "100";
    QTest::newRow("one beyond the full field") << 540 << 540 << "100";
    QTest::newRow("the longest record") << 548 << 540 << "100";
    QTest::newRow("full body arrays") << 549 << 540 << "100";
    QTest::newRow("just below the full field") << 538 << 539 << "99,81";
}

void TestGame::statusBeyondTheFullField()
{
    QFETCH(int, before);
    QFETCH(int, position);
    QFETCH(QString, percent);
    const DefaultLocale locale_(QLocale(QLocale::German, QLocale::Germany));
    Rig r;
    Game& g = r.g;
    eatWithRecordOf(g, before);
    g.Timer1Timer();
    // The bar cannot go beyond its maximum; the percentage is taken from where the bar stands.
    QCOMPARE(r.host.percent, percent + QStringLiteral(" % der max.Länge"));
    QCOMPARE(g.PercentText(), percent);
    QCOMPARE(r.host.progress, position);
    QCOMPARE(r.host.foodEaten,
             QStringLiteral("Futter gefressen: %1").arg(std::min(before + 1, 549) - 10));
}

void TestGame::randomGamesKeepTheBodyAndTheFieldInStep()
{
    std::mt19937 random(20261216);
    Rig r;
    Game& g = r.g;
    long ticks = 0;
    int games = 0, longest = 0;
    const int keys[] = {Left, Up, Right, Down, Left, Up, Right, Down, 'A', 16, 0};
    const int lastColumn = g.Field.Width() / Game::CellSize - 1;
    const int lastRow = g.Field.Height() / Game::CellSize - 1;
    // A round trip through every cell: along the top row, then in rows to and fro down to the
    // bottom, and up the leftmost column. A snake that follows it never runs into itself and
    // eats every food it meets, so it grows as long as the field lets it.
    const auto roundTrip = [&](int x, int y) {
        const int column = x / Game::CellSize, row = y / Game::CellSize;
        if (column == 0)
            return row == 0 ? Right : Up;
        if (row % 2 == 0)
            return column < lastColumn ? Right : Down;
        return column > 1 || row == lastRow ? Left : Down;
    };
    // Of the turns that do not reverse, one that takes the head nearer the food onto a free cell.
    const auto towardsFood = [&g]() {
        const auto food = cellsOf(g, FoodColor);
        const QPoint head(g.HeadX, g.HeadY), f = food.isEmpty() ? head : food.first();
        int best = 0, bestDistance = INT_MAX;
        for (const auto& [key, step] : {std::pair{Left, QPoint(-10, 0)},
                                        {Up, QPoint(0, -10)},
                                        {Right, QPoint(10, 0)},
                                        {Down, QPoint(0, 10)}}) {
            const QPoint next = head + step;
            const Color under = g.Field.GetPixel(next.x(), next.y());
            if (step == -QPoint(g.StepX, g.StepY) || under == SnakeColor || under == NoColor)
                continue;
            if (const int distance = (f - next).manhattanLength(); distance < bestDistance) {
                best = key;
                bestDistance = distance;
            }
        }
        return best;
    };
    enum Player { AtRandom, Chasing, RoundTrip };
    while (ticks < 100'000) {
        r.desktop.timeOfDay = int(random() % 86'400'000);
        r.desktop.timeOfDayStep = int(random() % 1000);
        g.NewGame();
        // Every fortieth game is a long round trip; of the others half chase the food.
        const Player player = games % 40 == 1 ? RoundTrip : games % 2 ? Chasing : AtRandom;
        ++games;
        const int length = player == RoundTrip ? 25'000 : 2'000;
        for (int t = 0; t < length && g.GameRunning; ++t) {
            const unsigned roll = random() % 100;
            if (player == RoundTrip)
                g.FormKeyDown(roundTrip(g.HeadX, g.HeadY));
            else if (player == Chasing && roll < 90)
                g.FormKeyDown(towardsFood());
            else if (roll < 40)
                g.FormKeyDown(keys[random() % std::size(keys)]);
            if (roll == 99)
                g.FormKeyPress('U');
            if (player != RoundTrip && roll == 98 && random() % 20 == 0)
                g.FormKeyPress('N');
            g.Timer1Timer();
            ++ticks;
            if (g.GameRunning) {
                const QString broken = invariantBroken(g);
                if (!broken.isEmpty())
                    QFAIL(qPrintable(
                        QStringLiteral("game %1, tick %2: %3").arg(games).arg(t).arg(broken)));
            }
            longest = std::max(longest, g.BodyCount);
        }
    }
    qInfo("%ld ticks in %d games, longest body %d", ticks, games, longest);
    // The round trip grew a snake over a good part of the field, so the long shifts of the body
    // record and a crowded field were checked as well.
    QVERIFY2(longest >= 100, qPrintable(QString::number(longest)));
}

QTEST_MAIN(TestGame)
#include "tst_game.moc"
