<?php

// SPDX-License-Identifier: MIT
// Storage on a real PostgreSQL server that the test starts in a temporary folder.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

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
}
