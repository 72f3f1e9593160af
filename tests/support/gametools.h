// SPDX-License-Identifier: MIT
// Helpers for tests that drive the game: reading the field and arranging food.
#pragma once

#include "game/game.h"

#include <QLocale>
#include <QPoint>
#include <QVector>

namespace morvelt::test {

// Top-left pixels of all cells whose top-left pixel shows the colour.
inline QVector<QPoint> cellsOf(const Game& g, Color c)
{
    QVector<QPoint> cells;
    for (int y = 0; y < g.Field.Height(); y += Game::CellSize)
        for (int x = 0; x < g.Field.Width(); x += Game::CellSize)
            if (g.Field.GetPixel(x, y) == c)
                cells << QPoint(x, y);
    return cells;
}

// Replaces the food on the field by one food cell at (x, y).
inline void moveFoodTo(Game& g, int x, int y)
{
    for (const QPoint& p : cellsOf(g, FoodColor))
        g.EraseCell(p.x(), p.y());
    g.Field.BrushColor = g.Field.PenColor = FoodColor;
    g.Field.Style = BrushStyle::bsSolid;
    g.Field.Rectangle(x, y, x + Game::CellSize, y + Game::CellSize);
}

inline void removeFood(Game& g)
{
    for (const QPoint& p : cellsOf(g, FoodColor))
        g.EraseCell(p.x(), p.y());
}

// A new game whose body record is `count` entries long with food under the head, so that the
// next tick eats: entry 10 is moved off the field, the head entry follows at `count`.
inline void eatWithRecordOf(Game& g, int count)
{
    g.NewGame();
    removeFood(g);
    g.BodyX[10] = g.Field.Width();
    g.BodyY[10] = g.Field.Height();
    g.BodyCount = count;
    g.BodyX[g.BodyCount] = g.HeadX;
    g.BodyY[g.BodyCount] = g.HeadY;
    moveFoodTo(g, g.HeadX, g.HeadY);
}

// A whole cell of one colour.
inline bool cellIs(const Game& g, int x, int y, Color c)
{
    for (int dy = 0; dy < Game::CellSize; ++dy)
        for (int dx = 0; dx < Game::CellSize; ++dx)
            if (g.Field.GetPixel(x + dx, y + dy) != c)
                return false;
    return true;
}

// Sets the default locale for one scope and puts the old one back, also when a check fails.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    const QLocale saved_;
};

} // namespace morvelt::test
