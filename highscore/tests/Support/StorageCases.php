<?php

// SPDX-License-Identifier: MIT
// Storage tests that run on SQLite and on PostgreSQL alike.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\LimitReached;
use Morvelt\Highscore\Storage;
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
        $rank = fn ($n) => $storage->entry($ids[$n])['rank'];
        self::assertSame([1, 1, 3, 3, 5], array_map($rank, ['Bert', 'Dora', 'Anna', 'Cleo', 'Emil']));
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
        $answers = [
            $entry('client-a', $hour - 30, 'a1'),
            $entry('client-a', $hour - 20, 'a2'),
            $entry('client-a', $hour - 10, 'a3'),
            $entry('client-a', $hour + 10, 'a4'),
            $entry('client-b', $hour + 10, 'b1'),
        ];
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
     * The state that a rendering of the table is kept for: the same in a later request, another
     * after each entry stored, and the same again when a form is sent a second time.
     */
    public function testTheTableStateChangesWithEachEntry(): void
    {
        $first = $this->open()->tableState();
        self::assertSame($first, $this->open()->tableState());
        $storage = $this->open();
        $storage->addEntry('Anna', 12, 20, str_repeat('d', 32), 'c', 1000, 100);
        $second = $storage->tableState();
        self::assertNotSame($first, $second);
        self::assertSame($second, $this->open()->tableState());
        $this->open()->addEntry('Anna', 12, 20, str_repeat('d', 32), 'c', 1001, 100);
        self::assertSame($second, $this->open()->tableState());
        $this->open()->addEntry('Bert', 14, 20, str_repeat('e', 32), 'c', 1002, 100);
        self::assertNotContains($this->open()->tableState(), [$first, $second]);
    }

    /** @return array<string, array{int, \Closure(Storage): mixed}> the schema, the first call of a request */
    public static function earlierSchemas(): array
    {
        return [
            'first schema, meta row' => [1, fn (Storage $s): mixed => $s->meta('form_key')],
            'first schema, table state' => [1, fn (Storage $s): mixed => $s->tableState()],
            'first schema, form key' => [1, fn (Storage $s): mixed => $s->formKey()],
            'second schema, table state' => [2, fn (Storage $s): mixed => $s->tableState()],
            'second schema, form key' => [2, fn (Storage $s): mixed => $s->formKey()],
        ];
    }

    /**
     * @dataProvider earlierSchemas
     * @param \Closure(Storage): mixed $first
     */
    public function testADatabaseOfAnEarlierSchemaIsCarriedOver(int $schema, \Closure $first): void
    {
        // The first schema: each entry kept its client's hash, the limit counted calendar hours.
        // The second: the client keys of the last hour apart, every token and the rendered table
        // in tables of their own.
        $db = $this->raw();
        $id = $db->getAttribute(\PDO::ATTR_DRIVER_NAME) === 'sqlite'
            ? 'INTEGER PRIMARY KEY AUTOINCREMENT'
            : 'BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY';
        $client = $schema === 1 ? 'client CHAR(64) NOT NULL, ' : '';
        $db->exec('CREATE TABLE meta (name VARCHAR(40) PRIMARY KEY, value VARCHAR(200) NOT NULL)');
        $db->exec("CREATE TABLE entries (id $id, name VARCHAR(100) NOT NULL, score INTEGER NOT NULL,
            position INTEGER NOT NULL,
            created_at BIGINT NOT NULL, {$client}form_nonce CHAR(32) NOT NULL UNIQUE)");
        $db->exec('CREATE INDEX entries_rank ON entries (score DESC, id)');
        $db->exec('CREATE TABLE lookup (kind CHAR(1) NOT NULL, token CHAR(32) NOT NULL, value INTEGER NOT NULL, '
            . 'PRIMARY KEY (kind, token))');
        $db->exec("INSERT INTO lookup (kind, token, value) VALUES ('s', '" . md5(self::SALT . '30') . "', 30)");
        $db->exec("INSERT INTO meta (name, value) VALUES ('form_key', '" . str_repeat('ab', 32) . "'), "
            . "('schema_version', '$schema')");
        if ($schema === 1) {
            $db->exec('CREATE TABLE hourly (client CHAR(64) NOT NULL, hour BIGINT NOT NULL, count INTEGER NOT NULL, '
                . 'PRIMARY KEY (client, hour))');
            $db->exec('INSERT INTO entries (name, score, position, created_at, client, form_nonce) '
                . "VALUES ('Alt', 30, 20, 1000, '" . str_repeat('c', 64) . "', '" . str_repeat('d', 32) . "')");
            $db->exec("INSERT INTO hourly (client, hour, count) VALUES ('" . str_repeat('c', 64) . "', 1, 1)");
        } else {
            $db->exec('CREATE TABLE recent (client CHAR(64) NOT NULL, at BIGINT NOT NULL)');
            $db->exec('CREATE TABLE rendered (name VARCHAR(200) PRIMARY KEY, version BIGINT NOT NULL, '
                . 'html TEXT NOT NULL)');
            $db->exec('INSERT INTO entries (name, score, position, created_at, form_nonce) '
                . "VALUES ('Alt', 30, 20, 1000, '" . str_repeat('d', 32) . "')");
            $db->exec("INSERT INTO rendered (name, version, html) VALUES ('table 100 Europe/Berlin', 1, 'x')");
            $db->exec("INSERT INTO meta (name, value) VALUES ('table_version', '1'), "
                . "('lookup_tag', '" . md5(self::SALT . '1') . "')");
        }
        $db = null;

        $storage = $this->open();
        $first($storage);
        self::assertSame((string)Storage::SCHEMA_VERSION, $storage->meta('schema_version'));
        self::assertSame(str_repeat('ab', 32), $storage->meta('form_key')); // forms already handed out stay valid
        self::assertNull($storage->meta('lookup_tag'));
        self::assertSame(['Alt'], array_column($storage->best(10), 'name'));
        self::assertSame(['created_at', 'form_nonce', 'id', 'name', 'position', 'score'], $this->entryColumns());
        foreach (['hourly', 'lookup', 'rendered'] as $gone) {
            try {
                $this->raw()->query("SELECT 1 FROM $gone");
                self::fail("the table $gone is still there");
            } catch (\PDOException $e) {
                self::assertMatchesRegularExpression('/no such table|does not exist/', $e->getMessage());
            }
        }
        $state = $storage->tableState();
        self::assertSame('stored', $storage->addEntry('Neu', 40, 20, str_repeat('e', 32), 'client', 2000, 3)['status']);
        self::assertSame(['Neu', 'Alt'], array_column($storage->best(10), 'name'));
        self::assertNotSame($state, $storage->tableState());
    }

    /** A connection to the database that open() opens, past the page's code. */
    abstract protected function raw(): \PDO;

    /** @return list<string> the columns of the entries table, sorted */
    abstract protected function entryColumns(): array;
}
