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
        self::assertSame(
            ['score' => 5, 'position' => 27],
            $storage->lookUp(md5(self::SALT . '5'), md5(self::SALT . '5'))
        );
    }

    public function testLookupFollowsTheSalt(): void
    {
        $storage = $this->open();
        $storage->rebuildLookup('otherSALT');
        self::assertNull($storage->lookUp(md5(self::SALT . '7'), md5(self::SALT . '2.22'))['score']);
        $storage->rebuildLookup(self::SALT);
        self::assertSame(md5(self::SALT . '1'), $storage->lookupTag());
        self::assertSame(
            ['score' => 7, 'position' => 12],
            $storage->lookUp(md5(self::SALT . '7'), md5(self::SALT . '2.22'))
        );
    }

    public function testBestPointsFirstAndEarlierEntriesFirstAmongEquals(): void
    {
        $storage = $this->open();
        $entries = [['Anna', 12], ['Bert', 30], ['Cleo', 12], ['Dora', 30], ['Emil', 5]];
        $ids = [];
        foreach ($entries as $i => [$name, $score]) {
            $nonce = str_pad((string)$i, 32, 'a');
            $ids[$name] = $storage->addEntry($name, $score, 20, $nonce, 'c', 1000 + $i, 100)['id'];
        }
        self::assertSame(['Bert', 'Dora', 'Anna', 'Cleo', 'Emil'], array_column($storage->best(10), 'name'));
        self::assertSame(['Bert', 'Dora'], array_column($storage->best(2), 'name'));
        // Equal points, equal place: 1, 1, 3, 3, 5.
        self::assertSame(
            [1, 1, 3, 3, 5],
            array_map(fn ($n) => $storage->entry($ids[$n])['rank'], ['Bert', 'Dora', 'Anna', 'Cleo', 'Emil'])
        );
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

    public function testTheLimitCountsTheLastSixtyMinutes(): void
    {
        $storage = $this->open();
        $hour = 3600 * 500000;
        $entry = function (string $client, int $at, string $nonce) use ($storage): string {
            try {
                return $storage->addEntry('A', 9, 20, str_pad($nonce, 32, '0'), $client, $at, 3)['status'];
            } catch (LimitReached $e) {
                return 'limit ' . $e->retryAfter;
            }
        };
        // Three just before the hour turns, and after it: the calendar hour changed, the last
        // sixty minutes did not.
        $answers = [$entry('client-a', $hour - 30, 'a1'), $entry('client-a', $hour - 20, 'a2'),
            $entry('client-a', $hour - 10, 'a3'), $entry('client-a', $hour + 10, 'a4'),
            $entry('client-b', $hour + 10, 'b1')];
        self::assertSame(['stored', 'stored', 'stored', 'limit 3560', 'stored'], $answers);
        // The first entry counts for exactly 3600 s.
        self::assertSame('limit 1', $entry('client-a', $hour + 3569, 'a5'));
        self::assertSame('stored', $entry('client-a', $hour + 3570, 'a6'));
        self::assertSame(5, $storage->count());
    }

    public function testClientKeysAreKeptForAnHourOnly(): void
    {
        $storage = $this->open();
        $now = 3600 * 500000;
        $storage->addEntry('A', 9, 20, str_pad('k1', 32, '0'), 'client-a', $now, 3);
        $storage->addEntry('B', 9, 20, str_pad('k2', 32, '0'), 'client-b', $now + 1800, 3);
        self::assertSame(2, $storage->keptClients());
        // The next entry an hour later removes the key that no longer counts; the entries stay.
        $storage->addEntry('C', 9, 20, str_pad('k3', 32, '0'), 'client-c', $now + 3600, 3);
        self::assertSame(2, $storage->keptClients());
        self::assertSame(3, $storage->count());
        self::assertSame(['created_at', 'form_nonce', 'id', 'name', 'position', 'score'], $this->entryColumns());
    }

    /**
     * The table as rendered is taken, in a later request too, until the next entry; then it is
     * rendered anew, and that rendering is what later requests take.
     */
    public function testTheRenderedTableHoldsUntilTheNextEntry(): void
    {
        $renders = 0;
        $render = function () use (&$renders): string {
            ++$renders;
            return "table $renders";
        };
        self::assertSame('table 1', $this->open()->rendered('plain', $render));
        self::assertSame('table 1', $this->open()->rendered('plain', $render));
        self::assertSame('other 2', $this->open()->rendered('other', function () use (&$renders): string {
            return 'other ' . ++$renders;
        }));
        $storage = $this->open();
        $storage->addEntry('Anna', 12, 20, str_repeat('d', 32), 'c', 1000, 100);
        self::assertSame('table 3', $storage->rendered('plain', $render));
        self::assertSame('table 3', $this->open()->rendered('plain', $render));
        // A form sent twice stores nothing the second time: the rendering still holds.
        $this->open()->addEntry('Anna', 12, 20, str_repeat('d', 32), 'c', 1001, 100);
        self::assertSame('table 3', $this->open()->rendered('plain', $render));
        self::assertSame(3, $renders);
    }

    /** @return array<string, array{\Closure(Storage): mixed}> the first call of a request */
    public static function firstCalls(): array
    {
        return [
            'meta row' => [fn (Storage $s): mixed => $s->meta('form_key')],
            'rendered table' => [fn (Storage $s): mixed => $s->rendered('plain', fn (): string => 'x')],
            'token lookup' => [fn (Storage $s): mixed => $s->lookUp(str_repeat('0', 32), str_repeat('1', 32))],
        ];
    }

    /**
     * @dataProvider firstCalls
     * @param \Closure(Storage): mixed $first
     */
    public function testADatabaseOfTheFirstSchemaIsCarriedOver(\Closure $first): void
    {
        // The first schema: each entry kept its client's hash, the limit counted calendar hours.
        $db = $this->raw();
        $id = $db->getAttribute(\PDO::ATTR_DRIVER_NAME) === 'sqlite'
            ? 'INTEGER PRIMARY KEY AUTOINCREMENT'
            : 'BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY';
        $db->exec('CREATE TABLE meta (name VARCHAR(40) PRIMARY KEY, value VARCHAR(200) NOT NULL)');
        $db->exec("CREATE TABLE entries (id $id, name VARCHAR(100) NOT NULL, score INTEGER NOT NULL, "
            . "position INTEGER NOT NULL,
            created_at BIGINT NOT NULL, client CHAR(64) NOT NULL, form_nonce CHAR(32) NOT NULL UNIQUE)");
        $db->exec('CREATE INDEX entries_rank ON entries (score DESC, id)');
        $db->exec('CREATE TABLE lookup (kind CHAR(1) NOT NULL, token CHAR(32) NOT NULL, value INTEGER NOT NULL, '
            . 'PRIMARY KEY (kind, token))');
        $db->exec('CREATE TABLE hourly (client CHAR(64) NOT NULL, hour BIGINT NOT NULL, count INTEGER NOT NULL, '
            . 'PRIMARY KEY (client, hour))');
        $db->exec("INSERT INTO meta (name, value) VALUES ('form_key', '" . str_repeat('ab', 32)
            . "'), ('schema_version', '1')");
        $db->exec("INSERT INTO entries (name, score, position, created_at, client, form_nonce) "
            . "VALUES ('Alt', 30, 20, 1000, '"
            . str_repeat('c', 64) . "', '" . str_repeat('d', 32) . "')");
        $db->exec("INSERT INTO hourly (client, hour, count) VALUES ('" . str_repeat('c', 64) . "', 1, 1)");
        $db = null;

        $storage = $this->open();
        $first($storage);
        self::assertSame((string)Storage::SCHEMA_VERSION, $storage->meta('schema_version'));
        self::assertSame(str_repeat('ab', 32), $storage->meta('form_key')); // forms already handed out stay valid
        self::assertSame(['Alt'], array_column($storage->best(10), 'name'));
        self::assertSame(['created_at', 'form_nonce', 'id', 'name', 'position', 'score'], $this->entryColumns());
        self::assertSame('stored', $storage->addEntry('Neu', 40, 20, str_repeat('e', 32), 'client', 2000, 3)['status']);
        self::assertSame(['Neu', 'Alt'], array_column($storage->best(10), 'name'));
    }

    /** A connection to the database that open() opens, past the page's code. */
    abstract protected function raw(): \PDO;

    /** @return list<string> the columns of the entries table, sorted */
    abstract protected function entryColumns(): array;
}
