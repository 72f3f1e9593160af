<?php

// SPDX-License-Identifier: MIT
// The game's numbers the page relies on, from game-rules.json beside the code. The game's build
// reads the same file (cmake/Highscore.cmake), so the game and the page cannot count differently.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class GameRules
{
    private static ?self $rules = null;

    /** Progress positions of a game with points: the start length plus at least one food. */
    public readonly int $positionMin;
    /** The highest score: a food of the highest level on every cell the snake grows into. */
    public readonly int $scoreMax;

    /**
     * @param int $fieldCells  cells of the playfield, the progress bar's maximum
     * @param int $startLength length of the snake at the start of a game
     * @param int $levels      levels 1 to this one; a food is worth its level in points
     */
    private function __construct(
        public readonly int $fieldCells,
        public readonly int $startLength,
        public readonly int $levels,
    ) {
        $this->positionMin = $startLength + 1;
        $this->scoreMax = $levels * ($fieldCells - $startLength);
    }

    /** The numbers, read once in a request. */
    public static function get(): self
    {
        if (self::$rules === null) {
            $file = dirname(__DIR__) . '/game-rules.json';
            $v = json_decode((string)@file_get_contents($file), true);
            $number = fn (string $key): int => is_array($v) && is_int($v[$key] ?? null) && $v[$key] > 0
                ? $v[$key]
                : throw new HostError("$file gives no whole number $key");
            self::$rules = new self($number('field_cells'), $number('start_length'), $number('levels'));
        }
        return self::$rules;
    }
}
