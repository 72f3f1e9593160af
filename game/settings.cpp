// SPDX-License-Identifier: MIT
// The rules behind the settings.
#include "game/settings.h"

#include "game/game.h"

namespace morvelt {

QString LevelTextOfInterval(int interval)
{
    // Interval 100 gives 10 - 4 = 6, printed "6"; the 'g' format drops trailing zeros.
    return QString::number(10.0 - interval / 25.0, 'g', 15);
}

void ApplySettings(Game& game, int level, std::optional<HighscoreMode> mode)
{
    game.Timer1.SetInterval(IntervalOfLevel(level));
    game.Level = level;
    if (!mode)
        return;
    // Off clears both flags, and each other mode sets exactly one.
    game.AskToSubmit = *mode == HighscoreMode::Ask;
    game.ShowManualLink = *mode == HighscoreMode::ManualLink;
}

} // namespace morvelt
