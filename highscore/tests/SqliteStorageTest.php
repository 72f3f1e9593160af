<?php
// SPDX-License-Identifier: MIT
// Storage on SQLite, the page's default.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Storage;

final class SqliteStorageTest extends StorageCases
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

    protected function open(): Storage
    {
        return Storage::open('sqlite:' . $this->dir->path . '/db/highscore.sqlite');
    }

    public function testTheFileUsesWriteAheadLoggingAndStaysPrivate(): void
    {
        $this->open();
        $file = $this->dir->path . '/db/highscore.sqlite';
        $db = new \PDO('sqlite:' . $file);
        self::assertSame('wal', $db->query('PRAGMA journal_mode')->fetchColumn());
        self::assertSame(0600, fileperms($file) & 0777);
    }
}
