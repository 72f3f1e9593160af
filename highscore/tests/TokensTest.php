<?php
// SPDX-License-Identifier: MIT
// The percentage text and the consistency rule, checked against the game's own rule for the text.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Tokens;
use PHPUnit\Framework\TestCase;

final class TokensTest extends TestCase
{
    /**
     * The game's rule, computed the game's way: round(p / 540 * 100 * 100) / 100 in floating
     * point, written with 15 significant digits, trailing zeros dropped, the separator swapped in.
     */
    private static function gameText(int $p, string $sep): string
    {
        $v = round($p / 540 * 100 * 100, 0, PHP_ROUND_HALF_EVEN) / 100;
        return str_replace('.', $sep, sprintf('%.15g', $v));
    }

    public function testEveryPositionAndSeparatorGivesTheGamesText(): void
    {
        for ($p = 1; $p <= Tokens::POSITION_MAX; ++$p) {
            foreach (Tokens::SEPARATORS as $sep) {
                self::assertSame(self::gameText($p, $sep), Tokens::percentText($p, $sep), "position $p");
            }
        }
    }

    /** @return array<string, array{int, string, string}> */
    public static function examples(): array
    {
        return [
            'shortest snake with points, German' => [11, ',', '2,04'],
            'start length, point' => [10, '.', '1.85'],
            'whole number has no separator' => [27, ',', '5'],
            'trailing zero dropped' => [54, '.', '10'],
            'one decimal' => [81, '.', '15'],
            'one decimal left after dropping' => [13, '.', '2.41'],
            'full field' => [540, ',', '100'],
            'Arabic separator' => [11, "\u{066B}", "2\u{066B}04"],
        ];
    }

    /** @dataProvider examples */
    public function testExamples(int $p, string $sep, string $text): void
    {
        self::assertSame($text, Tokens::percentText($p, $sep));
    }

    /** @return array<string, array{int, int, bool}> */
    public static function pairs(): array
    {
        return [
            'one food at level 1' => [1, 11, true],
            'one food at level 9' => [9, 11, true],
            'one food cannot give 10' => [10, 11, false],
            'two foods cannot give 1' => [1, 12, false],
            'no food gives no points' => [1, 10, false],
            'full field at level 9' => [4770, 540, true],
            'full field at level 1' => [530, 540, true],
            'full field below level 1' => [529, 540, false],
            'beyond the field' => [531, 541, false],
            'mixed levels' => [100, 30, true],
        ];
    }

    /** @dataProvider pairs */
    public function testOneGameCanGiveThePair(int $score, int $position, bool $possible): void
    {
        self::assertSame($possible, Tokens::consistent($score, $position));
    }

    public function testAllListsEachScoreAndEachPercentTextOnce(): void
    {
        $salt = 'abcdefghi';
        $seen = [];
        foreach (Tokens::all($salt) as [$kind, $token, $value]) {
            self::assertArrayNotHasKey("$kind$token", $seen);
            $seen["$kind$token"] = $value;
        }
        self::assertSame(4770, count(array_filter(array_keys($seen), fn ($k) => $k[0] === 's')));
        self::assertSame(7, $seen['s' . md5($salt . '7')]);
        self::assertSame(11, $seen['p' . md5($salt . '2,04')]);
        self::assertSame(27, $seen['p' . md5($salt . '5')]);
        self::assertTrue(Tokens::matches($salt, 7, 11, md5($salt . '7'), md5($salt . '2.04')));
        self::assertFalse(Tokens::matches($salt, 7, 11, md5($salt . '7'), md5($salt . '2.05')));
    }
}
