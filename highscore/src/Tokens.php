<?php

// SPDX-License-Identifier: MIT
// The game's two tokens: MD5 of the salt followed by the score or by the percentage text.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Tokens
{
    /** Progress positions of a game with points: the start length plus at least one food. */
    public const POSITION_MIN = GameRules::START_LENGTH + 1;
    public const POSITION_MAX = GameRules::FIELD_CELLS;
    public const LEVEL_MAX = GameRules::LEVELS;
    public const SCORE_MAX = self::LEVEL_MAX * (self::POSITION_MAX - GameRules::START_LENGTH);

    /** Decimal separators the game's locale can put into the percentage text. */
    public const SEPARATORS = ['.', ',', "\u{066B}"];

    public static function token(string $salt, string $text): string
    {
        return md5($salt . $text);
    }

    /**
     * The percentage text of a progress position p of 540: p / 540 as a percentage rounded to
     * hundredths, trailing zeros dropped, no separator for a whole number. p * 10000 / 540 never
     * lies halfway between two whole numbers, so rounding needs no tie rule.
     */
    public static function percentText(int $position, string $separator): string
    {
        $hundredths = intdiv($position * 20000 + self::POSITION_MAX, 2 * self::POSITION_MAX);
        $whole = intdiv($hundredths, 100);
        $fraction = $hundredths % 100;
        if ($fraction === 0) {
            return (string)$whole;
        }
        $digits = $fraction % 10 === 0 ? (string)intdiv($fraction, 10) : sprintf('%02d', $fraction);
        return $whole . $separator . $digits;
    }

    /** Whether one game can give this score at this position: k foods, each worth 1 to 9. */
    public static function consistent(int $score, int $position): bool
    {
        $foods = $position - GameRules::START_LENGTH;
        return $position >= self::POSITION_MIN && $position <= self::POSITION_MAX
            && $score >= $foods && $score <= self::LEVEL_MAX * $foods;
    }

    /** Whether a text has the form of a token: 32 lowercase hexadecimal digits. */
    public static function wellFormed(mixed $text): bool
    {
        return is_string($text) && preg_match('/^[0-9a-f]{32}$/D', $text) === 1;
    }

    /**
     * Every token a game can give, as [kind, token, value]: 's' with the score 1..4770,
     * 'p' with the position 11..540 (once per separator; whole percentages repeat).
     * @return iterable<array{string, string, int}>
     */
    public static function all(string $salt): iterable
    {
        for ($s = 1; $s <= self::SCORE_MAX; ++$s) {
            yield ['s', self::token($salt, (string)$s), $s];
        }
        for ($p = self::POSITION_MIN; $p <= self::POSITION_MAX; ++$p) {
            $seen = [];
            foreach (self::SEPARATORS as $sep) {
                $t = self::token($salt, self::percentText($p, $sep));
                if (!isset($seen[$t])) {
                    $seen[$t] = true;
                    yield ['p', $t, $p];
                }
            }
        }
    }

    /**
     * The score and the position whose tokens these are under this salt, or null when they are
     * no game's. Trying every score and percentage takes milliseconds, so the process makes the
     * table of all tokens once for its salt and keeps it (WorkerCache).
     * @return ?array{int, int}
     */
    public static function find(string $salt, string $scoreToken, string $percentToken): ?array
    {
        $tag = 'tokens ' . self::token($salt, '1') . ' ';
        [$scoreKey, $percentKey] = $keys = [$tag . 's' . $scoreToken, $tag . 'p' . $percentToken];
        // Both tokens found: the table of this salt is there. Only a token that is missing asks
        // whether the table was made at all.
        $found = WorkerCache::get($keys);
        if (count($found) < 2 && WorkerCache::get([$tag]) === []) {
            $table = [$tag => 'made'];
            foreach (self::all($salt) as [$kind, $token, $value]) {
                $table[$tag . $kind . $token] = (string)$value;
            }
            // A table of another salt is of no more use.
            WorkerCache::put($table, 'tokens ');
            $found = array_intersect_key($table, array_flip($keys));
        }
        if (!isset($found[$scoreKey], $found[$percentKey])) {
            return null;
        }
        return [(int)$found[$scoreKey], (int)$found[$percentKey]];
    }

    /** Whether a score and a position really give these tokens under this salt. */
    public static function matches(
        string $salt,
        int $score,
        int $position,
        string $scoreToken,
        string $percentToken
    ): bool {
        if (!hash_equals(self::token($salt, (string)$score), $scoreToken)) {
            return false;
        }
        foreach (self::SEPARATORS as $sep) {
            if (hash_equals(self::token($salt, self::percentText($position, $sep)), $percentToken)) {
                return true;
            }
        }
        return false;
    }
}
