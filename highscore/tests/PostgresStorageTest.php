<?php

// SPDX-License-Identifier: MIT
// Storage on a real PostgreSQL server that the test starts in a temporary folder.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Page;
use Morvelt\Highscore\Settings;
use Morvelt\Highscore\Storage;
use Morvelt\Highscore\WorkerCache;

final class PostgresStorageTest extends StorageCases
{
    private static ?Postgres $server = null;

    public static function setUpBeforeClass(): void
    {
        self::$server = new Postgres();
    }

    public static function tearDownAfterClass(): void
    {
        self::$server?->stop();
        self::$server = null;
    }

    protected function setUp(): void
    {
        WorkerCache::clear(); // a new server process for each test
        self::$server->reset();
    }

    protected function raw(): \PDO
    {
        return new \PDO(self::$server->dsn(), null, null, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
    }

    protected function entryColumns(): array
    {
        $db = new \PDO(self::$server->dsn());
        $columns = $db->query("SELECT column_name FROM information_schema.columns WHERE table_name = 'entries' "
            . "ORDER BY column_name")
            ->fetchAll(\PDO::FETCH_COLUMN);
        return $columns;
    }

    protected function open(): Storage
    {
        $storage = Storage::open(self::$server->dsn());
        self::assertSame('pgsql', $storage->driver());
        return $storage;
    }

    public function testTwoSendsOfOneFormAtOnceStoreOneEntry(): void
    {
        $salt = 'q7#Lp2!xZ';
        $dir = new TempDir();
        $server = new PageServer($dir->settings($salt, ['database_dsn' => '"' . self::$server->dsn() . '"']), 4);
        try {
            $submission = '/morvelt/index.php?mod=add&punkte=' . md5($salt . '18') . '&prozent=' . md5($salt . '2.41');
            $pairs = RacingPosts::run($server->port, $submission, 20);
            self::assertSame(array_fill(0, 20, [303, 409]), $pairs, (string)file_get_contents($server->log));
            self::assertSame(20, $this->open()->count());
        } finally {
            $server->stop();
            $dir->remove();
        }
    }

    /**
     * Two server processes as this one process can play them: each its own kept connection (the
     * DSN names it apart) and its own kept rendering (another number of rows). Their state is
     * trusted until a notification says otherwise, however old it is.
     * @return array<string, \Closure(): string> the plain table that each shows next
     */
    private function readers(int &$recheckNs = PHP_INT_MAX): array
    {
        $readers = [];
        foreach (['first' => 100, 'second' => 50] as $name => $rows) {
            $dsn = self::$server->dsn() . ";application_name=$name";
            $settings = Settings::fromArray(
                ['score_salt_hex' => bin2hex(self::SALT), 'database_dsn' => $dsn, 'table_rows' => (string)$rows],
                '/'
            );
            // A request of its own each time, as a server process answers one after another.
            $readers[$name] = function () use ($settings, $dsn, &$recheckNs): string {
                $page = new Page($settings, fn (): Storage => Storage::open($dsn, null, null, $recheckNs));
                $answer = $page->handle(['REQUEST_METHOD' => 'GET'], [], 1_800_000_000);
                self::assertSame(200, $answer->status);
                return $answer->body;
            };
        }
        return $readers;
    }

    /**
     * Waits until each reader's next table holds the name. The notification reaches a listening
     * connection a moment after the writer's commit; a reader that does not hear of the entry
     * keeps its old table for ever, and the wait ends in a failure.
     * @param array<string, \Closure(): string> $readers
     */
    private static function assertEveryTableShows(array $readers, string $name): void
    {
        foreach ($readers as $reader => $table) {
            $deadline = hrtime(true) + 20_000_000_000;
            while (!str_contains($body = $table(), "<bdi>$name</bdi>")) {
                self::assertLessThan($deadline, hrtime(true), "the $reader table does not show $name:\n$body");
                usleep(1000);
            }
        }
    }

    private static function store(string $name, int $score): void
    {
        $writer = Storage::open(self::$server->dsn() . ';application_name=writer');
        $nonce = md5($name);
        $stored = $writer->addEntry($name, $score, 20, $nonce, md5($name), 1_800_000_000, 100);
        self::assertSame('stored', $stored['status']);
    }

    public function testAnEntryOfOneConnectionIsInTheNextTableOfEveryOther(): void
    {
        $readers = $this->readers();
        foreach ($readers as $table) {
            self::assertStringContainsString('Noch keine Einträge.', $table());
            $table(); // kept
        }
        self::store('Anna', 12);
        self::assertEveryTableShows($readers, 'Anna');
        self::store('Bert', 14); // heard again after the first notification was taken
        self::assertEveryTableShows($readers, 'Bert');
    }

    public function testAfterARestartTheKeptConnectionsListenAnew(): void
    {
        $readers = $this->readers();
        self::store('Anna', 12);
        foreach ($readers as $table) {
            self::assertStringContainsString('<bdi>Anna</bdi>', $table());
        }
        self::$server->restart(); // every kept connection is cut
        self::store('Bert', 14);
        self::assertEveryTableShows($readers, 'Bert');
        self::store('Cleo', 16); // heard on the connections opened after the restart
        self::assertEveryTableShows($readers, 'Cleo');
    }

    public function testAConnectionThatStoppedListeningReadsTheStateWhenItIsDue(): void
    {
        $recheckNs = PHP_INT_MAX;
        $readers = $this->readers($recheckNs);
        foreach ($readers as $name => $table) {
            $table();
            // As a pooler that hands the session to another client: the reader hears nothing more.
            $kept = new \PDO(self::$server->dsn() . ";application_name=$name", null, null, [
                \PDO::ATTR_PERSISTENT => true,
                \PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION,
            ]);
            $kept->exec('UNLISTEN *');
        }
        self::store('Anna', 12);
        $recheckNs = 0; // the time since the state was read is past the limit
        foreach ($readers as $table) {
            self::assertStringContainsString('<bdi>Anna</bdi>', $table());
        }
    }
}
