// SPDX-License-Identifier: MIT
// Snakes laid on a course: a closed walk that a snake can follow for ever, with the keys that steer
// it, for tests and benchmarks that need a long snake without playing to it.
#pragma once

#include "game/game.h"
#include "game/virtualkeys.h"

#include <cstddef>
#include <vector>

namespace morvelt::test {

// Top-left pixel of a cell.
struct Cell {
    int x = 0, y = 0;
};

// A closed walk over every cell of a block of cells, each visited once, so a snake shorter than
// the walk can follow it for ever: right along the top row, back and forth over the rows below
// it (the first column left free), then up the first column to the start. Needs an even number
// of rows, so the last row ends next to the first column.
class Course {
public:
    Course(int firstColumn, int firstRow, int columns, int rows)
    {
        const auto add = [&](int column, int row) {
            cells_.push_back({column * Game::CellSize, row * Game::CellSize});
        };
        for (int c = 0; c < columns; ++c)
            add(firstColumn + c, firstRow);
        for (int r = 1; r < rows; ++r) {
            if (r % 2 == 1)
                for (int c = columns - 1; c >= 1; --c)
                    add(firstColumn + c, firstRow + r);
            else
                for (int c = 1; c < columns; ++c)
                    add(firstColumn + c, firstRow + r);
        }
        for (int r = rows - 1; r >= 1; --r)
            add(firstColumn, firstRow + r);

        // The arrow key for each step; 0 marks a step that is not to a neighbouring cell.
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const int dx = cells_[Next(i)].x - cells_[i].x;
            const int dy = cells_[Next(i)].y - cells_[i].y;
            keys_.push_back(dx == Game::CellSize    ? vk::Right
                            : dx == -Game::CellSize ? vk::Left
                            : dy == Game::CellSize  ? vk::Down
                            : dy == -Game::CellSize ? vk::Up
                                                    : 0);
            valid_ = valid_ && keys_.back() != 0 && (dx == 0 || dy == 0);
        }
    }

    std::size_t Size() const { return cells_.size(); }
    const Cell& At(std::size_t i) const { return cells_[i]; }
    std::size_t Next(std::size_t i) const { return i + 1 == cells_.size() ? 0 : i + 1; }
    // The key that turns the snake from cell i towards cell i + 1.
    int KeyAfter(std::size_t i) const { return keys_[i]; }
    bool Valid() const { return valid_ && cells_.size() >= 2; }

private:
    std::vector<Cell> cells_;
    std::vector<int> keys_;
    bool valid_ = true;
};

inline void paintCell(Surface& s, int x, int y, Color c)
{
    s.BrushColor = c;
    s.PenColor = c;
    s.Style = BrushStyle::bsSolid;
    s.Rectangle(x, y, x + Game::CellSize, y + Game::CellSize);
}

// Replaces the field by a snake of `length` painted cells lying on the course, its head entry
// (the cell it enters with the next tick) at course cell `head`, heading along the course.
// The body entries behind the head entry lie outside the field, as NewGame leaves them.
// Returns false if the snake does not fit.
inline bool laySnake(Game& g, const Course& course, int length, std::size_t head)
{
    const std::size_t n = course.Size();
    if (length < 1 || static_cast<std::size_t>(length) >= n || length + 1 >= Game::BodyCapacity
        || head >= n)
        return false;
    g.ClearField();
    g.BodyX.fill(g.Field.Width());
    g.BodyY.fill(g.Field.Height());
    for (int k = 0; k < length; ++k) {
        const Cell& c = course.At((head + n - static_cast<std::size_t>(length - k)) % n);
        g.BodyX[k] = c.x;
        g.BodyY[k] = c.y;
        g.PaintSnakeCell(c.x, c.y);
    }
    g.BodyCount = length;
    g.HeadX = course.At(head).x;
    g.HeadY = course.At(head).y;
    g.BodyX[length] = g.HeadX;
    g.BodyY[length] = g.HeadY;
    // Set directly: the key for the first step may reverse the direction NewGame chose.
    g.StepX = course.At(course.Next(head)).x - g.HeadX;
    g.StepY = course.At(course.Next(head)).y - g.HeadY;
    g.KeyTaken = false;
    return true;
}

// Steering between ticks, as the keyboard does in play: the head has moved on one cell, and the
// key for its next step goes in. False when the game has ended.
inline bool steerOn(Game& g, const Course& course, std::size_t& head)
{
    if (!g.GameRunning)
        return false;
    head = course.Next(head);
    g.FormKeyDown(course.KeyAfter(head));
    return true;
}

inline bool onCourse(const Game& g, const Course& course, std::size_t head)
{
    return g.HeadX == course.At(head).x && g.HeadY == course.At(head).y;
}

} // namespace morvelt::test
