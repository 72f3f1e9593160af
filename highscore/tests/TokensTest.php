<?php

// SPDX-License-Identifier: MIT
// The percentage text, the tokens and the consistency rule, checked against the table of
// percentage texts and tokens that the game's tests check too; the lookup through the token
// tables that the database keeps.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\GameRules;
use Morvelt\Highscore\Html;
use Morvelt\Highscore\Storage;
use Morvelt\Highscore\Tokens;
use PHPUnit\Framework\TestCase;

final class TokensTest extends TestCase
{
    private TempDir $dir;

    protected function setUp(): void
    {
        $this->dir = new TempDir();
    }

    protected function tearDown(): void
    {
        $this->dir->remove();
    }

    private function storage(): Storage
    {
        return Storage::open('sqlite:' . $this->dir->path . '/h.sqlite');
    }

    /** The progress position of a body count: the bar stops at the full field. */
    private static function position(int $body): int
    {
        return min($body, GameRules::get()->fieldCells);
    }

    public function testTheRulesAreTheGamesNumbers(): void
    {
        $rules = GameRules::get();
        self::assertSame([540, 10, 9, 11, 4770], [$rules->fieldCells, $rules->startLength, $rules->levels,
            $rules->positionMin, $rules->scoreMax]);
    }

    public function testTheSeparatorsAreTheTablesLocaleForms(): void
    {
        self::assertSame(array_values(Vectors::FORMS), Tokens::SEPARATORS);
    }

    public function testEveryBodyCountGivesTheGamesTextsAndTokens(): void
    {
        $salt = Vectors::salt();
        foreach (Vectors::rows() as $row) {
            $p = self::position($row['body']);
            $where = "body {$row['body']}";
            self::assertSame($row['scoreToken'], Tokens::token($salt, (string)$row['score']), $where);
            self::assertSame($row['table'], Html::percent($p), $where);
            foreach (Vectors::FORMS as $form => $sep) {
                $text = Tokens::percentText($p, $sep);
                self::assertSame($row['percent'][$form], $text, "$where, $form");
                self::assertSame($row['percentToken'][$form], Tokens::token($salt, $text), "$where, $form");
            }
        }
    }

    public function testTheLookupFindsEveryGamesTokens(): void
    {
        $salt = Vectors::salt();
        $found = [];
        foreach (Tokens::all($salt) as [$kind, $token, $value]) {
            $found["$kind$token"] = $value;
        }
        foreach (Vectors::rows() as $row) {
            if ($row['body'] < GameRules::get()->positionMin) {
                continue; // a game without food has no points and is never sent
            }
            $where = "body {$row['body']}";
            if ($row['score'] <= GameRules::get()->scoreMax) {
                self::assertSame($row['score'], $found['s' . $row['scoreToken']] ?? null, $where);
            }
            foreach (Vectors::FORMS as $form => $sep) {
                self::assertSame(
                    self::position($row['body']),
                    $found['p' . $row['percentToken'][$form]] ?? null,
                    "$where, $form"
                );
            }
        }
    }

    /**
     * Every game's pair of tokens gives its score and position: each row of the table in each
     * locale form, every score and every percentage; tokens of no game give nothing.
     */
    public function testFindGivesTheScoreAndPositionOfEveryGamesTokens(): void
    {
        $rules = GameRules::get();
        $salt = Vectors::salt();
        $storage = $this->storage();
        foreach (Vectors::rows() as $row) {
            if ($row['body'] < $rules->positionMin || $row['score'] > $rules->scoreMax) {
                continue; // a game without food has no points and is never sent
            }
            foreach (Vectors::FORMS as $form => $sep) {
                self::assertSame(
                    [$row['score'], self::position($row['body'])],
                    Tokens::find($storage, $salt, $row['scoreToken'], $row['percentToken'][$form]),
                    "body {$row['body']}, $form"
                );
            }
        }
        $full = md5($salt . '100');
        for ($s = 1; $s <= $rules->scoreMax; ++$s) {
            $found = Tokens::find($storage, $salt, md5($salt . $s), $full);
            self::assertSame([$s, $rules->fieldCells], $found, "score $s");
        }
        for ($p = $rules->positionMin; $p <= $rules->fieldCells; ++$p) {
            foreach (Tokens::SEPARATORS as $sep) {
                $text = Tokens::percentText($p, $sep);
                $found = Tokens::find($storage, $salt, md5($salt . '1'), md5($salt . $text));
                self::assertSame([1, $p], $found, "percent $text");
            }
        }
        // The score 5 and the percentage 5 (position 27) share a token; each is found as its own kind.
        self::assertSame([5, 27], Tokens::find($storage, $salt, md5($salt . '5'), md5($salt . '5')));
        $none = [
            'score beyond the last' => [md5($salt . ($rules->scoreMax + 1)), $full],
            'no score' => [md5($salt . '0'), $full],
            'a percentage as the score' => [md5($salt . '2.04'), $full],
            'a score as the percentage' => [md5($salt . '7'), md5($salt . '4770')],
            'percentage without food' => [md5($salt . '7'), md5($salt . '1.85')],
            'no token' => [str_repeat('0', 32), str_repeat('0', 32)],
        ];
        foreach ($none as $case => [$score, $percent]) {
            self::assertNull(Tokens::find($storage, $salt, $score, $percent), $case);
        }
    }

    /**
     * Pages of two salts on one database (or one page whose salt changed): each salt's table is
     * made once, by whichever request needs it first, and stays apart from the other's.
     */
    public function testEachSaltHasATableOfItsOwn(): void
    {
        $other = 'otherSALT';
        $salt = Vectors::salt();
        $tokens = fn (string $salt): array => [md5($salt . '7'), md5($salt . '2,22')];
        $rows = fn (): int => (int)(new \PDO('sqlite:' . $this->dir->path . '/h.sqlite'))
            ->query('SELECT COUNT(*) FROM tokens')->fetchColumn();
        self::assertSame([7, 12], Tokens::find($this->storage(), $other, ...$tokens($other)));
        $one = $rows();
        self::assertNull(Tokens::find($this->storage(), $salt, ...$tokens($other)));
        self::assertSame(2 * $one, $rows());
        self::assertSame([7, 12], Tokens::find($this->storage(), $salt, ...$tokens($salt)));
        self::assertNull(Tokens::find($this->storage(), $other, ...$tokens($salt)));
        self::assertSame([7, 12], Tokens::find($this->storage(), $other, ...$tokens($other)));
        self::assertSame(2 * $one, $rows());
        self::assertSame(iterator_count(Tokens::all($salt)), $one);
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
    }
}
