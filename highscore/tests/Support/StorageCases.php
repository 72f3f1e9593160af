<?php

// SPDX-License-Identifier: MIT
// Storage tests that run on SQLite and on PostgreSQL alike.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\LimitReached;
use Morvelt\Highscore\Page;
use Morvelt\Highscore\Settings;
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
        // Opening again keeps the schema and the key, which a lookup reads with the tokens.
        $key = $storage->meta('form_key');
        self::assertSame($key, $this->open()->meta('form_key'));
        $lookup = $this->open();
        self::assertSame([7, 11], Tokens::find($lookup, self::SALT, md5(self::SALT . '7'), md5(self::SALT . '2.04')));
        self::assertSame($key, $lookup->formKey());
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

    public function testRemovedEntriesLeaveTheTable(): void
    {
        $storage = $this->open();
        $ids = [];
        foreach (['Anna' => 30, 'Bert' => 20, 'Cleo' => 10] as $name => $score) {
            $ids[$name] = $storage->addEntry($name, $score, 20, md5($name), 'c', 1000, 100)['id'];
        }
        $removed = $this->open()->remove([$ids['Bert'], 999999, $ids['Anna']]);
        self::assertSame(['Bert', 'Anna'], array_column($removed, 'name'));
        self::assertSame(['Cleo'], array_column($storage->best(10), 'name'));
        self::assertSame([], $this->open()->remove([$ids['Bert']]));
        self::assertSame(1, $this->open()->entry($ids['Cleo'])['rank']);
    }

    public function testNewestListsEveryEntryNewestFirst(): void
    {
        $this->open()->count(); // makes the schema
        // More than one batch, stored past the page.
        $db = $this->raw();
        $db->beginTransaction();
        $insert = $db->prepare('INSERT INTO entries (name, score, position, created_at, form_nonce) '
            . 'VALUES (?, ?, 20, 1000, ?)');
        for ($i = 0; $i < 1203; ++$i) {
            $insert->execute(["N$i", 1 + $i % 50, sprintf('%032d', $i)]);
        }
        $db->commit();
        $names = [];
        foreach ($this->open()->newest() as $entry) {
            $names[] = $entry['name'];
        }
        self::assertSame(array_map(fn (int $i): string => "N$i", range(1202, 0)), $names);
    }

    public function testBansAreKeptFoldedAndOnce(): void
    {
        $storage = $this->open();
        self::assertSame([], $storage->bans());
        self::assertTrue($storage->ban('böse'));
        self::assertFalse($this->open()->ban('böse'));
        self::assertTrue($storage->ban('strasse'));
        self::assertSame(['böse', 'strasse'], $this->open()->bans());
        self::assertTrue($storage->unban('böse'));
        self::assertFalse($storage->unban('böse'));
        self::assertSame(['strasse'], $this->open()->bans());
    }

    /** @return array<string, array{int}> */
    public static function earlierVersions(): array
    {
        return ['version 3' => [3], 'version 4' => [4]];
    }

    /**
     * A database of an earlier schema version, as pages before this one made it, is carried over:
     * the entries, the client keys and the form key stay (forms handed out stay valid), and what
     * the version lacks is added: the token and ban tables (3), the kept renderings of the table
     * and the counting of its changes (3 and 4).
     * @dataProvider earlierVersions
     */
    public function testADatabaseOfAnEarlierVersionIsCarriedOver(int $version): void
    {
        $db = $this->raw();
        $id = $db->getAttribute(\PDO::ATTR_DRIVER_NAME) === 'sqlite'
            ? 'INTEGER PRIMARY KEY AUTOINCREMENT'
            : 'BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY';
        $db->exec('CREATE TABLE meta (name VARCHAR(40) PRIMARY KEY, value VARCHAR(200) NOT NULL)');
        $db->exec("CREATE TABLE entries (id $id, name VARCHAR(100) NOT NULL, score INTEGER NOT NULL,
            position INTEGER NOT NULL, created_at BIGINT NOT NULL, form_nonce CHAR(32) NOT NULL UNIQUE)");
        $db->exec('CREATE INDEX entries_rank ON entries (score DESC, id)');
        $db->exec('CREATE TABLE recent (client CHAR(64) NOT NULL, at BIGINT NOT NULL)');
        $db->exec("INSERT INTO recent (client, at) VALUES ('client', 1990)");
        $db->exec('INSERT INTO entries (name, score, position, created_at, form_nonce) '
            . "VALUES ('Alt', 30, 20, 1000, '" . str_repeat('d', 32) . "')");
        $db->exec("INSERT INTO meta (name, value) VALUES ('form_key', '" . str_repeat('ab', 32) . "'), "
            . "('schema_version', '$version')" . ($version === 3 ? ", ('table_version', '1')" : ''));
        if ($version === 4) {
            $db->exec('CREATE TABLE tokens (salt CHAR(32) NOT NULL, kind CHAR(1) NOT NULL, token CHAR(32) NOT NULL, '
                . 'value INTEGER NOT NULL, PRIMARY KEY (salt, kind, token))');
            $db->exec('CREATE TABLE banned (text VARCHAR(100) PRIMARY KEY)');
            $db->exec("INSERT INTO banned (text) VALUES ('alt')");
        }
        $db = null;

        $storage = $this->open();
        self::assertSame(str_repeat('ab', 32), $storage->formKey());
        self::assertSame((string)Storage::SCHEMA_VERSION, $storage->meta('schema_version'));
        self::assertSame(['Alt'], array_column($storage->best(10), 'name'));
        self::assertSame(1, $storage->keptClients());
        self::assertSame($version === 4 ? ['alt'] : [], $storage->bans());
        self::assertTrue($storage->ban('x'));
        self::assertNull(Tokens::find($storage, self::SALT, md5('a'), md5('b')));
        $names = fn (array $rows): string => implode(' ', array_column($rows, 'name'));
        self::assertSame('Alt', $storage->renderTable('t', 10, $names));
        self::assertSame('Alt', $storage->renderedTable('t'));
        self::assertSame('stored', $storage->addEntry('Neu', 40, 20, str_repeat('e', 32), 'client', 2000, 3)['status']);
        self::assertNull($this->open()->renderedTable('t'));
        self::assertSame(['Neu', 'Alt'], array_column($this->open()->best(10), 'name'));
    }

    /**
     * The kept rendering of the table lasts until the entries change, and a rendering of entries
     * that changed while it was made (between the read of the entries and its storing) is not kept.
     */
    public function testARenderingIsKeptUntilTheEntriesChange(): void
    {
        $storage = $this->open();
        $storage->addEntry('Anna', 30, 20, md5('Anna'), 'c', 1000, 100);
        $names = fn (array $rows): string => implode(' ', array_column($rows, 'name'));
        self::assertNull($storage->renderedTable('t'));
        $late = $storage->renderTable('t', 10, function (array $rows) use ($names): string {
            $this->open()->addEntry('Bert', 20, 20, md5('Bert'), 'c', 1000, 100);
            return $names($rows);
        });
        self::assertSame('Anna', $late);
        self::assertNull($storage->renderedTable('t'));
        self::assertSame('Anna Bert', $storage->renderTable('t', 10, $names));
        self::assertSame('Anna', $storage->renderTable('u', 1, $names));
        self::assertSame(['Anna Bert', 'Anna'], [$this->open()->renderedTable('t'), $this->open()->renderedTable('u')]);
        $this->raw()->exec("UPDATE entries SET score = 10 WHERE name = 'Anna'");
        self::assertSame([null, null], [$storage->renderedTable('t'), $storage->renderedTable('u')]);
        self::assertSame('Bert Anna', $storage->renderTable('t', 10, $names));
    }

    /**
     * Pages of two salts on one database, one of them with another form of the table (rows, time
     * zone): each shows an entry, a removal as bin/entries makes it and changes made by hand at
     * its next request, whichever page rendered the table before.
     */
    public function testEveryPageOfTheDatabaseShowsEachChangeAtOnce(): void
    {
        $pages = [];
        $forms = [[self::SALT, []], ['0ther#Slt', ['table_rows' => '2', 'timezone' => 'America/New_York']]];
        foreach ($forms as [$salt, $more]) {
            $more += ['score_salt_hex' => bin2hex($salt), 'database_dsn' => $this->dsn()];
            $pages[] = Page::forSettings(Settings::fromArray($more, '/'));
        }
        $tables = fn (): array => array_map(function (Page $page): array {
            $answer = $page->handle(['REQUEST_METHOD' => 'GET'], [], 1_800_000_000);
            self::assertSame(200, $answer->status);
            preg_match_all('#<bdi>([^<]*)</bdi>#', $answer->body, $names);
            return str_contains($answer->body, 'Noch keine Einträge.') ? [] : $names[1];
        }, $pages);
        self::assertSame([[], []], $tables());
        $storage = $this->open();
        $ids = [];
        foreach (['Anna' => 30, 'Bert' => 20, 'Cleo' => 10] as $name => $score) {
            $ids[$name] = $storage->addEntry($name, $score, 20, md5($name), 'c', 1_800_000_000, 100)['id'];
            $tables();
        }
        self::assertSame([['Anna', 'Bert', 'Cleo'], ['Anna', 'Bert']], $tables());
        $storage->remove([$ids['Anna']]);
        self::assertSame([['Bert', 'Cleo'], ['Bert', 'Cleo']], $tables());
        $this->raw()->exec("UPDATE entries SET name = 'Berta' WHERE name = 'Bert'");
        self::assertSame([['Berta', 'Cleo'], ['Berta', 'Cleo']], $tables());
        $this->raw()->exec('DELETE FROM entries');
        self::assertSame([[], []], $tables());
    }

    /** Schema versions this page does not know (1 and 2 were never released) are not touched. */
    /**
     * The first lookups of a salt, made at one moment by processes of their own as web server
     * workers are, all find their game while one of them makes the salt's token table.
     */
    public function testFirstLookupsOfASaltAtOnceAllFindTheirGame(): void
    {
        $this->open(); // the schema
        $answers = [];
        for ($round = 0; $round < 4; ++$round) {
            $salt = sprintf('Race#%04d', $round);
            $at = microtime(true) + 0.5;
            $code = 'require ' . var_export(dirname(__DIR__, 2) . '/src/bootstrap.php', true) . ';'
                . '$storage = Morvelt\Highscore\Storage::open(' . var_export($this->dsn(), true) . ');'
                . 'while (microtime(true) < ' . $at . ') { usleep(200); }'
                . 'try {'
                . '    echo json_encode(Morvelt\Highscore\Tokens::find($storage, ' . var_export($salt, true)
                . ', md5(' . var_export($salt . '42', true) . '), md5(' . var_export($salt . '3.15', true) . ')));'
                . '} catch (Throwable $e) {'
                . '    echo $e->getMessage();'
                . '}';
            $workers = [];
            for ($w = 0; $w < 8; ++$w) {
                $workers[$w] = proc_open([PHP_BINARY, '-r', $code], [1 => ['pipe', 'w']], $pipes[$w]);
            }
            foreach ($workers as $w => $process) {
                $answers[] = stream_get_contents($pipes[$w][1]);
                proc_close($process);
            }
        }
        self::assertSame(array_fill(0, 32, '[42,17]'), $answers);
    }

    public function testAnUnknownSchemaVersionIsRefused(): void
    {
        $db = $this->raw();
        $db->exec('CREATE TABLE meta (name VARCHAR(40) PRIMARY KEY, value VARCHAR(200) NOT NULL)');
        $db->exec("INSERT INTO meta (name, value) VALUES ('schema_version', '2')");
        $db = null;
        try {
            $this->open()->count();
            self::fail('a database of version 2 was taken');
        } catch (\RuntimeException $e) {
            self::assertSame('database schema version 2 is not known to this page', $e->getMessage());
        }
    }

    /** A connection to the database that open() opens, past the page's code. */
    abstract protected function raw(): \PDO;

    /** The DSN that open() opens. */
    abstract protected function dsn(): string;

    /** @return list<string> the columns of the entries table, sorted */
    abstract protected function entryColumns(): array;
}
