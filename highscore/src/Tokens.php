<?php

// SPDX-License-Identifier: MIT
// The game's two tokens: MD5 of the salt followed by the score or by the percentage text.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Tokens
{
    /** Decimal separators the game's locale can put into the percentage text. */
    public const SEPARATORS = ['.', ',', "\u{066B}"];

    public static function token(string $salt, string $text): string
    {
        return md5($salt . $text);
    }

    /**
     * A progress position as a percentage of the field in hundredths, rounded half up: the
     * number behind both the game's percentage text and the page's column.
     */
    public static function hundredths(int $position): int
    {
        $cells = GameRules::get()->fieldCells;
        return intdiv($position * 20000 + $cells, 2 * $cells);
    }

    /**
     * The percentage text of a progress position as the game writes it: hundredths, trailing
     * zeros dropped, no separator for a whole number.
     */
    public static function percentText(int $position, string $separator): string
    {
        $hundredths = self::hundredths($position);
        $whole = intdiv($hundredths, 100);
        $fraction = $hundredths % 100;
        if ($fraction === 0) {
            return (string)$whole;
        }
        $digits = $fraction % 10 === 0 ? (string)intdiv($fraction, 10) : sprintf('%02d', $fraction);
        return $whole . $separator . $digits;
    }

    /** Whether one game can give this score at this position: k foods, each worth 1 to the last level. */
    public static function consistent(int $score, int $position): bool
    {
        $rules = GameRules::get();
        $foods = $position - $rules->startLength;
        return $position >= $rules->positionMin && $position <= $rules->fieldCells
            && $score >= $foods && $score <= $rules->levels * $foods;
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
        $rules = GameRules::get();
        for ($s = 1; $s <= $rules->scoreMax; ++$s) {
            yield ['s', self::token($salt, (string)$s), $s];
        }
        for ($p = $rules->positionMin; $p <= $rules->fieldCells; ++$p) {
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
     * no game's. Trying every score and percentage takes milliseconds, so the database keeps the
     * table of all tokens of each salt, made at the salt's first lookup and read by its index. The
     * table is named by the salt's token of one point.
     * @return ?array{int, int}
     */
    public static function find(Storage $storage, string $salt, string $scoreToken, string $percentToken): ?array
    {
        $name = self::token($salt, '1');
        [$score, $position, $made] = $storage->tokenValues($name, $scoreToken, $percentToken);
        if ($score === null || $position === null) {
            // Not found: the table may be missing, or another request may have stored it between
            // this request's look at the tokens and its look at whether the table was made. Read
            // again once the table is surely there.
            if (!$made) {
                $storage->storeTokens($name, self::all($salt));
            }
            [$score, $position] = $storage->tokenValues($name, $scoreToken, $percentToken);
        }
        return $score === null || $position === null ? null : [$score, $position];
    }
}
