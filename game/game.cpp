// SPDX-License-Identifier: MIT
// The game's rules: painting cells, food, new game, the tick, steering and command keys.
#include "game/game.h"

#include "game/virtualkeys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace morvelt {

QString PercentText(int position, int maximum, const QLocale& locale)
{
    if (maximum <= 0)
        return QStringLiteral("0");
    // Extended precision, rounded to the nearest hundredth with ties to even.
    const long double value =
        std::nearbyint(static_cast<long double>(position) / maximum * 100 * 100) / 100;
    QString text = QString::number(static_cast<double>(value), 'g', 15);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

// The highscore page counts with the same number of cells.
static_assert((Surface::DefaultWidth / Game::CellSize) * (Surface::DefaultHeight / Game::CellSize)
              == build::FieldCells);

Game::Game(GameHost& host, Desktop& desktop, GameTimer& timer)
    : Timer1(timer), ProgressMax((Field.Height() / CellSize) * (Field.Width() / CellSize)),
      host_(host), desktop_(desktop)
{
    BodyX.fill(W());
    BodyY.fill(H());
}

void Game::paintCell(int X, int Y, Color color)
{
    Field.BrushColor = color;
    Field.PenColor = color;
    Field.Style = BrushStyle::bsSolid;
    Field.Rectangle(X, Y, X + CellSize, Y + CellSize);
}

void Game::ClearField()
{
    Field.BrushColor = BackgroundColor;
    Field.PenColor = BackgroundColor;
    Field.Style = BrushStyle::bsSolid;
    Field.Rectangle(0, 0, W(), H());
}

void Game::PaintSnakeCell(int X, int Y)
{
    paintCell(X, Y, SnakeColor);
}

void Game::EraseCell(int X, int Y)
{
    paintCell(X, Y, BackgroundColor);
}

void Game::PlaceFood()
{
    std::mt19937 random(static_cast<std::uint32_t>(desktop_.MsecsOfDayUtc()));
    const int columns = (W() - CellSize) / CellSize;
    const int rows = (H() - CellSize) / CellSize;
    if (columns <= 0 || rows <= 0)
        return;
    std::uniform_int_distribution<int> column(0, columns - 1);
    std::uniform_int_distribution<int> row(0, rows - 1);

    // A cell is free unless its top-left pixel shows the snake.
    const auto anyFreeCell = [&] {
        for (int y = 0; y < rows * CellSize; y += CellSize)
            for (int x = 0; x < columns * CellSize; x += CellSize)
                if (Field.GetPixel(x, y) != SnakeColor)
                    return true;
        return false;
    };

    int x = 0, y = 0;
    for (long misses = 0;; ++misses) {
        x = column(random) * CellSize;
        y = row(random) * CellSize;
        if (Field.GetPixel(x, y) != SnakeColor)
            break;
        // Drawing again can only end when some cell is free; a full field gets no food.
        if ((misses + 1) % (columns * rows) == 0 && !anyFreeCell())
            return;
    }
    paintCell(x, y, FoodColor);
}

void Game::RepairFood()
{
    bool noFoodSeen = true;
    for (int x = 1; x <= W(); ++x)
        for (int y = 1; y <= H(); ++y)
            if (Field.GetPixel(x, y) == FoodColor)
                noFoodSeen = false;
    if (noFoodSeen)
        PlaceFood();
}

void Game::showStatus()
{
    host_.ShowFoodEaten(QStringLiteral("Futter gefressen: ") + QString::number(BodyCount - 10));
    host_.ShowProgress(ProgressPosition());
    host_.ShowScore(QStringLiteral("Punkte: ") + QString::number(Score));
    host_.ShowPercent(PercentText() + QStringLiteral(" % der max.Länge"));
}

void Game::NewGame()
{
    GameRunning = true;
    ClearField();
    Score = 0;
    HeadX = 0;
    HeadY = H() / 2;
    StepX = CellSize;
    StepY = 0;
    // Forget every position of the previous game, its unpainted head entry included.
    for (int k = 0; k <= BodyCount && k < BodyCapacity; ++k) {
        BodyX[k] = W();
        BodyY[k] = H();
    }
    BodyCount = StartLength;
    BodyX[BodyCount] = HeadX;
    BodyY[BodyCount] = HeadY;
    PlaceFood();
    Timer1.SetEnabled(true);
    showStatus();
    host_.Announce(QStringLiteral("Neues Spiel"));
}

void Game::Timer1Timer()
{
    KeyTaken = false;
    const bool inside = HeadX >= 0 && HeadX < W() && HeadY >= 0 && HeadY < H();
    if (!inside || Field.GetPixel(HeadX, HeadY) == SnakeColor) {
        gameOver();
        return;
    }
    if (Field.GetPixel(HeadX, HeadY) == FoodColor) {
        PlaceFood();
        Score += Level;
        // With the body arrays full the snake still scores, but grows no longer.
        if (BodyCount < BodyCapacity - 1)
            ++BodyCount;
        showStatus();
        host_.Announce(QStringLiteral("Punkte: %1, Länge %2").arg(Score).arg(BodyCount));
    }
    PaintSnakeCell(HeadX, HeadY);
    HeadX += StepX;
    HeadY += StepY;
    EraseCell(BodyX[0], BodyY[0]);
    // Every entry moves one place towards the tail; in a tick that ate this brings the sentinel
    // above the old head entry down into the body.
    std::copy(BodyX.begin() + 1, BodyX.begin() + BodyCount + 1, BodyX.begin());
    std::copy(BodyY.begin() + 1, BodyY.begin() + BodyCount + 1, BodyY.begin());
    BodyX[BodyCount] = HeadX;
    BodyY[BodyCount] = HeadY;
}

void Game::gameOver()
{
    ClearField();
    Timer1.SetEnabled(false);
    Field.BrushColor = BackgroundColor;
    Field.PenColor = SnakeColor;
    Field.Style = BrushStyle::bsClear;
    Field.Rectangle(3, 40, W() - 3, 160);
    Field.Font = host_.WindowFont();
    Field.FontColor = FoodColor;
    Field.PutText(30, 50, QStringLiteral("GAME OVER"));
    Field.PutText(30, 120, QString::number(Score) + QStringLiteral(" Punkte"));
    GameRunning = false;
    // Heard before any question: the picture alone says nothing to a player who cannot see it.
    host_.Announce(QStringLiteral("GAME OVER, %1 Punkte").arg(Score));
    if (Score > 0)
        submitScore();
}

void Game::FormKeyDown(int Key)
{
    if (!Timer1.Enabled() || KeyTaken)
        return;
    switch (Key) {
    case vk::Up:
        if (StepY != CellSize) {
            StepX = 0;
            StepY = -CellSize;
        }
        break;
    case vk::Right:
        if (StepX != -CellSize) {
            StepX = CellSize;
            StepY = 0;
        }
        break;
    case vk::Down:
        if (StepY != -CellSize) {
            StepX = 0;
            StepY = CellSize;
        }
        break;
    case vk::Left:
        if (StepX != CellSize) {
            StepX = -CellSize;
            StepY = 0;
        }
        break;
    default: break;
    }
    KeyTaken = true;
}

void Game::FormKeyPress(char Key, bool Repeat, quint64 Time)
{
    if (Key == 'b' || Key == 'B') {
        host_.CloseMainWindow();
    } else if (Key == 'u' || Key == 'U') {
        RepairFood();
    } else if (Key == 'n' || Key == 'N') {
        NewGame();
    } else if (Key == 'h' || Key == 'H') {
        if (HandOver.Pressed(Repeat, Time))
            showHighscorePage(Time);
    } else if (Key == 'e' || Key == 'E') {
        Timer1.SetEnabled(false);
        host_.ShowSettings();
    } else if (Key == 'p' || Key == 'P') {
        if (GameRunning) {
            Timer1.SetEnabled(!Timer1.Enabled());
            host_.Announce(Timer1.Enabled() ? QStringLiteral("Weiter") : QStringLiteral("Pause"));
        }
    }
}

} // namespace morvelt
