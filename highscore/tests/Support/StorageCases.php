<?php
// SPDX-License-Identifier: MIT
// Storage tests that run on SQLite and on PostgreSQL alike.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\LimitReached;
use Morvelt\Highscore\Storage;
use Morvelt\Highscore\Tokens;
use PHPUnit\Framework\TestCase;

abstract class StorageCases extends TestCase
{
    protected const SALT = 'Mv9#kT2q!';

    abstract protected function open(): Storage;

    public function testSchemaIsCreatedOnFirstUseWithItsVersion(): void
    {
        $storage = $this->open();
        self::assertSame((string)Storage::SCHEMA_VERSION, $storage->meta('schema_version'));
        self::assertMatchesRegularExpression('/^[0-9a-f]{64}$/', (string)$storage->meta('form_key'));
        // Opening again keeps the schema and the key.
        $key = $storage->meta('form_key');
        self::assertSame($key, $this->open()->meta('form_key'));
    }

    public function testEveryTokenOfEveryGameIsFound(): void
    {
        $storage = $this->open();
        $storage->rebuildLookup(self::SALT);
        for ($s = 1; $s <= Tokens::SCORE_MAX; ++$s) {
            $found = $storage->lookUp(md5(self::SALT . $s), str_repeat('0', 32));
            self::assertSame(['score' => $s, 'position' => null], $found, "score $s");
        }
        for ($p = Tokens::POSITION_MIN; $p <= Tokens::POSITION_MAX; ++$p) {
            foreach (Tokens::SEPARATORS as $sep) {
                $text = Tokens::percentText($p, $sep);
                $found = $storage->lookUp(str_repeat('0', 32), md5(self::SALT . $text));
                self::assertSame(['score' => null, 'position' => $p], $found, "percent $text");
            }
        }
        // The score 5 and the percentage 5 (position 27) share a token; each is found as its own kind.
        self::assertSame(['score' => 5, 'position' => 27], $storage->lookUp(md5(self::SALT . '5'), md5(self::SALT . '5')));
    }

    public function testLookupFollowsTheSalt(): void
    {
        $storage = $this->open();
        $storage->rebuildLookup('otherSALT');
        self::assertNull($storage->lookUp(md5(self::SALT . '7'), md5(self::SALT . '2.22'))['score']);
        $storage->rebuildLookup(self::SALT);
        self::assertSame(md5(self::SALT . '1'), $storage->lookupTag());
        self::assertSame(['score' => 7, 'position' => 12], $storage->lookUp(md5(self::SALT . '7'), md5(self::SALT . '2.22')));
    }

    public function testBestPointsFirstAndEarlierEntriesFirstAmongEquals(): void
    {
        $storage = $this->open();
        $entries = [['Anna', 12], ['Bert', 30], ['Cleo', 12], ['Dora', 30], ['Emil', 5]];
        $ids = [];
        foreach ($entries as $i => [$name, $score]) {
            $ids[$name] = $storage->addEntry($name, $score, 20, str_pad((string)$i, 32, 'a'), 'c', 1000 + $i, 100)['id'];
        }
        self::assertSame(['Bert', 'Dora', 'Anna', 'Cleo', 'Emil'], array_column($storage->best(10), 'name'));
        self::assertSame(['Bert', 'Dora'], array_column($storage->best(2), 'name'));
        self::assertSame(4, $storage->entry($ids['Cleo'])['rank']);
        self::assertSame(1, $storage->entry($ids['Bert'])['rank']);
        self::assertNull($storage->entry(999999));
    }

    public function testNamesAreStoredAsTheyAre(): void
    {
        $storage = $this->open();
        $names = ["Robert'); DROP TABLE entries;--", '<script>x</script>', '"\'\\%_', 'Ärger 🐍 مرحبا', 'a?b:c'];
        foreach ($names as $i => $name) {
            $storage->addEntry($name, 10 + $i, 20, str_pad((string)$i, 32, 'b'), 'c', 1000, 100);
        }
        self::assertEqualsCanonicalizing($names, array_column($storage->best(10), 'name'));
        self::assertSame(count($names), $storage->count());
    }

    public function testAFormNonceStoresOneEntryOnly(): void
    {
        $storage = $this->open();
        $first = $storage->addEntry('Anna', 12, 20, str_repeat('c', 32), 'c', 1000, 100);
        $second = $storage->addEntry('Anna', 12, 20, str_repeat('c', 32), 'c', 1001, 100);
        self::assertSame('stored', $first['status']);
        self::assertSame(['status' => 'used', 'id' => $first['id']], $second);
        self::assertSame(1, $storage->count());
    }

    public function testHourlyLimitPerClient(): void
    {
        $storage = $this->open();
        $hour = 3600 * 500000;
        for ($i = 0; $i < 3; ++$i) {
            $storage->addEntry('A', 9, 20, str_pad("a$i", 32, '0'), 'client-a', $hour + $i, 3);
        }
        // Another client still may; the same client only in the next hour.
        $storage->addEntry('B', 9, 20, str_pad('b', 32, '0'), 'client-b', $hour + 10, 3);
        try {
            $storage->addEntry('A', 9, 20, str_pad('a9', 32, '0'), 'client-a', $hour + 3599, 3);
            self::fail('a fourth entry in the hour was taken');
        } catch (LimitReached) {
        }
        self::assertSame(4, $storage->count());
        $storage->addEntry('A', 9, 20, str_pad('a9', 32, '0'), 'client-a', $hour + 3600, 3);
        self::assertSame(5, $storage->count());
    }
}
