<?php
// SPDX-License-Identifier: MIT
// Storage on a real PostgreSQL server that the test starts in a temporary folder.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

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

    protected function open(): Storage
    {
        $storage = Storage::open(self::$server->dsn());
        self::assertSame('pgsql', $storage->driver());
        return $storage;
    }
}
