// SPDX-License-Identifier: MIT
// The rules behind the settings: level and tick interval, and the highscore mode.
#pragma once

#include "generated/buildsettings.h"

#include <QString>

#include <optional>

namespace morvelt {

class Game;

inline constexpr int MinLevel = 1, MaxLevel = build::Levels;

// The level sets the tick interval: (10 - level) x 25 ms, from 225 ms at level 1 to 25 ms at 9.
constexpr int IntervalOfLevel(int level)
{
    return (10 - level) * 25;
}

// The level field's text for a timer interval: 10 - interval / 25 in the general number format
// (a whole number for every interval a level gives).
QString LevelTextOfInterval(int interval);

// What game over does with a score: ask and then open the browser, show the address in the
// link dialog, or nothing.
enum class HighscoreMode { Ask, ManualLink, Off };

// Applies the settings: the timer interval follows the level, the level sets the points per
// food, and the mode sets AskToSubmit and ShowManualLink. Without a mode both flags stay as
// they are. The level is taken as given; the interval keeps the same rule outside 1..9.
void ApplySettings(Game& game, int level, std::optional<HighscoreMode> mode);

} // namespace morvelt
