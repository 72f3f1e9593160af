<?php

// SPDX-License-Identifier: MIT
// The game's numbers the page relies on. The game's build reads them from this file
// (cmake/Highscore.cmake), so the game and the page cannot count differently.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class GameRules
{
    /** Cells of the playfield: 27 x 20, the progress bar's maximum. */
    public const FIELD_CELLS = 540;
    /** Length of the snake at the start of a game. */
    public const START_LENGTH = 10;
    /** Levels 1 to this one; a food is worth its level in points. */
    public const LEVELS = 9;
}
