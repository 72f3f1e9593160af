<?php

// SPDX-License-Identifier: MIT
// The player's name: trimmed, 1 to 20 characters of any script, no control characters, at least
// one character that shows, and no pile of combining marks on one letter.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Name
{
    public const MAX_LENGTH = 20;

    /** Combining marks in a row: enough for every script's letters (Vietnamese has two, Tibetan stacks four). */
    public const MAX_MARKS = 4;

    /**
     * Characters that draw nothing: separators, format characters (zero-width space, soft
     * hyphen, byte order mark ...), combining marks on their own, and the letters and symbols
     * that are blank by design (the Hangul fillers, the blank Braille pattern).
     */
    private const BLANK = '\p{Z}\p{Cf}\p{M}\x{115F}\x{1160}\x{3164}\x{FFA0}\x{2800}';

    /** The cleaned name, or the German reason why it cannot be stored. */
    public static function clean(mixed $raw): array
    {
        if ($raw === null) {
            return ['error' => 'Bitte gib einen Namen ein.'];
        }
        if (!is_string($raw) || strlen($raw) > 400 || !mb_check_encoding($raw, 'UTF-8')) {
            return ['error' => 'Der Name enthält ungültige Zeichen.'];
        }
        $name = preg_replace('/^[\s\p{Z}]+|[\s\p{Z}]+$/uD', '', $raw);
        if ($name === '') {
            return ['error' => 'Bitte gib einen Namen ein.'];
        }
        // Control characters, line and paragraph separators and the bidirectional embeddings,
        // overrides and isolates, which would reorder the text around the name.
        if (preg_match('/[\p{Cc}\p{Zl}\p{Zp}\x{202A}-\x{202E}\x{2066}-\x{2069}\p{Cs}\p{Co}\p{Cn}]/u', $name) === 1) {
            return ['error' => 'Der Name darf keine Steuerzeichen enthalten.'];
        }
        if (mb_strlen($name, 'UTF-8') > self::MAX_LENGTH) {
            return ['error' => 'Der Name darf höchstens 20 Zeichen lang sein.'];
        }
        if (preg_match('/[^' . self::BLANK . ']/u', $name) !== 1) {
            return ['error' => 'Der Name braucht mindestens ein sichtbares Zeichen.'];
        }
        if (preg_match('/\p{M}{' . (self::MAX_MARKS + 1) . '}/u', $name) === 1) {
            return ['error' => 'Der Name trägt zu viele Akzente auf einem Zeichen.'];
        }
        return ['name' => $name];
    }

    /** A cleaned name or banned text as bans compare them: case-folded (Straße and STRASSE alike). */
    public static function folded(string $clean): string
    {
        return mb_convert_case($clean, MB_CASE_FOLD, 'UTF-8');
    }

    /**
     * Whether a cleaned name contains one of the banned texts (each folded already).
     * @param list<string> $bans
     */
    public static function isBanned(string $clean, array $bans): bool
    {
        $folded = self::folded($clean);
        foreach ($bans as $ban) {
            if (str_contains($folded, $ban)) {
                return true;
            }
        }
        return false;
    }
}
