// SPDX-License-Identifier: MIT
// The rules behind the settings: level and tick interval, list item and highscore mode.
#pragma once

#include <QString>

namespace morvelt {

class Game;

inline constexpr int MinLevel = 1, MaxLevel = 9;

// The level sets the tick interval: (10 - level) x 25 ms, from 225 ms at level 1 to 25 ms at 9.
constexpr int IntervalOfLevel(int level)
{
    return (10 - level) * 25;
}

// The level field's text for a timer interval: 10 - interval / 25 in the general number format
// (a whole number for every interval a level gives).
QString LevelTextOfInterval(int interval);

// The highscore modes in the order of the settings list: "fragen nach Autoeintrag",
// "manuellen Link anzeigen", "Ausschalten". Any other item (no selection) changes nothing.
void ApplyHighscoreMode(Game& game, int item);

} // namespace morvelt
