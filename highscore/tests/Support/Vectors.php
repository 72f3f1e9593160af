<?php

// SPDX-License-Identifier: MIT
// The table of percentage texts and tokens that the game's tests read too (tests/data/vectors.tsv).
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class Vectors
{
    /** The decimal separator of each locale form, in the table's column order. */
    public const FORMS = ['point' => '.', 'comma' => ',', 'arabic' => "\u{066B}"];

    public const FILE = __DIR__ . '/../../../tests/data/vectors.tsv';

    /** The table's fixed salt, not the build's. */
    public static function salt(): string
    {
        return self::read()['salt'];
    }

    /**
     * One entry a body count.
     * @return list<array{body: int, score: int, percent: array<string, string>, table: string,
     *     scoreToken: string, percentToken: array<string, string>}>
     */
    public static function rows(): array
    {
        return self::read()['rows'];
    }

    /** @return array{salt: string, rows: list<array<string, mixed>>} */
    private static function read(): array
    {
        static $table = null;
        if ($table !== null) {
            return $table;
        }
        $lines = file(self::FILE, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
        if ($lines === false) {
            throw new \RuntimeException('cannot read ' . self::FILE);
        }
        $salt = null;
        $columns = null;
        $rows = [];
        foreach ($lines as $line) {
            if ($line[0] === '#') {
                continue;
            }
            $cells = explode("\t", $line);
            if ($cells[0] === 'salt') {
                $salt = $cells[1];
            } elseif ($columns === null) {
                $columns = $cells;
            } else {
                $cell = array_combine($columns, $cells);
                $forms = array_keys(self::FORMS);
                $rows[] = [
                    'body' => (int)$cell['body'],
                    'score' => (int)$cell['score'],
                    'percent' => array_combine($forms, array_map(fn ($f) => $cell[$f], $forms)),
                    'table' => $cell['table'],
                    'scoreToken' => $cell['score_token'],
                    'percentToken' => array_combine($forms, array_map(fn ($f) => $cell[$f . '_token'], $forms)),
                ];
            }
        }
        if ($salt === null || $rows === []) {
            throw new \RuntimeException(self::FILE . ' holds no salt or no rows');
        }
        return $table = ['salt' => $salt, 'rows' => $rows];
    }
}
