// SPDX-License-Identifier: MIT
// The rules behind the settings.
#include "game/settings.h"

#include "game/game.h"

namespace morvelt {

QString LevelTextOfInterval(int interval)
{
    return QString::number(10.0 - interval / 25.0, 'g', 15);
}

void ApplyHighscoreMode(Game& game, int item)
{
    switch (item) {
    case 0:
        game.AskToSubmit = true;
        game.ShowManualLink = false;
        break;
    case 1:
        game.AskToSubmit = false;
        game.ShowManualLink = true;
        break;
    case 2:
        game.AskToSubmit = false;
        game.ShowManualLink = false;
        break;
    default:
        break;
    }
}

} // namespace morvelt
