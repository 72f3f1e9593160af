<?php

// SPDX-License-Identifier: MIT
// Storage on a real PostgreSQL server that the test starts in a temporary folder.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Page;
use Morvelt\Highscore\Settings;
use Morvelt\Highscore\Storage;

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
     * DSN names it apart).
     * @return array<string, \Closure(): string> the plain table that each shows next
     */
    private function readers(): array
    {
        $readers = [];
        foreach (['first', 'second'] as $name) {
            $dsn = self::$server->dsn() . ";application_name=$name";
            $settings = Settings::fromArray(['score_salt_hex' => bin2hex(self::SALT), 'database_dsn' => $dsn], '/');
            // A request of its own each time, as a server process answers one after another.
            $readers[$name] = function () use ($settings): string {
                $answer = Page::forSettings($settings)->handle(['REQUEST_METHOD' => 'GET'], [], 1_800_000_000);
                self::assertSame(200, $answer->status);
                return $answer->body;
            };
        }
        return $readers;
    }

    private static function store(string $name, int $score): int
    {
        $writer = Storage::open(self::$server->dsn() . ';application_name=writer');
        $stored = $writer->addEntry($name, $score, 20, md5($name), md5($name), 1_800_000_000, 100);
        self::assertSame('stored', $stored['status']);
        return $stored['id'];
    }

    /** An entry or a removal through one connection is in the next table of every other. */
    public function testEveryConnectionsNextTableShowsEachChange(): void
    {
        $readers = $this->readers();
        foreach ($readers as $table) {
            self::assertStringContainsString('Noch keine Einträge.', $table());
        }
        $anna = self::store('Anna', 12);
        foreach ($readers as $table) {
            self::assertStringContainsString('<bdi>Anna</bdi>', $table());
        }
        Storage::open(self::$server->dsn() . ';application_name=writer')->remove([$anna]);
        foreach ($readers as $table) {
            self::assertStringContainsString('Noch keine Einträge.', $table());
        }
    }

    public function testKeptConnectionsAreOpenedAnewAfterARestart(): void
    {
        $readers = $this->readers();
        self::store('Anna', 12);
        foreach ($readers as $table) {
            self::assertStringContainsString('<bdi>Anna</bdi>', $table());
        }
        self::$server->restart(); // every kept connection is cut
        self::store('Bert', 14);
        foreach ($readers as $table) {
            self::assertStringContainsString('<bdi>Bert</bdi>', $table());
        }
    }
}
