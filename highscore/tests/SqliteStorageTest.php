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

    protected function raw(): \PDO
    {
        @mkdir($this->dir->path . '/db');
        $options = [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION];
        return new \PDO('sqlite:' . $this->dir->path . '/db/highscore.sqlite', null, null, $options);
    }

    protected function entryColumns(): array
    {
        $db = new \PDO('sqlite:' . $this->dir->path . '/db/highscore.sqlite');
        $columns = $db->query('SELECT name FROM pragma_table_info(\'entries\') ORDER BY name')
            ->fetchAll(\PDO::FETCH_COLUMN);
        return $columns;
    }

    public function testTheFileUsesWriteAheadLoggingAndStaysPrivate(): void
    {
        $this->open()->count(); // the first query sets the connection up and makes the schema
        $file = $this->dir->path . '/db/highscore.sqlite';
        $db = new \PDO('sqlite:' . $file);
        self::assertSame('wal', $db->query('PRAGMA journal_mode')->fetchColumn());
        self::assertSame(0600, fileperms($file) & 0777);
    }

    public function testANewFileHeldByAnotherWriterIsWaitedFor(): void
    {
        // Another process holds the write lock of a new file for a moment, as a concurrent first
        // request does while it switches the file to WAL.
        $file = $this->dir->path . '/db/highscore.sqlite';
        $this->raw()->exec('CREATE TABLE other (x)');
        $holder = proc_open(
            ['php', '-r', '$db = new PDO($argv[1]); $db->exec("BEGIN IMMEDIATE"); echo "held\n"; usleep(300000);
                $db->exec("COMMIT");', 'sqlite:' . $file],
            [1 => ['pipe', 'w']],
            $pipes
        );
        self::assertSame("held\n", fgets($pipes[1]));
        try {
            self::assertSame(0, $this->open()->count());
        } finally {
            fclose($pipes[1]);
            proc_close($holder);
        }
        self::assertSame('wal', $this->raw()->query('PRAGMA journal_mode')->fetchColumn());
    }

    public function testTheFileAloneHoldsWhatWasWritten(): void
    {
        // A host's plain copy of the database file, taken while the page keeps its connection.
        $storage = $this->open();
        $storage->addEntry('Anna', 12, 20, str_repeat('d', 32), 'c', 1000, 100);
        $file = $this->dir->path . '/db/highscore.sqlite';
        copy($file, $this->dir->path . '/plain-copy.sqlite');
        $copy = new \PDO('sqlite:' . $this->dir->path . '/plain-copy.sqlite');
        self::assertSame(1, (int)$copy->query('SELECT COUNT(*) FROM entries')->fetchColumn());
        $version = $copy->query("SELECT value FROM meta WHERE name = 'schema_version'")->fetchColumn();
        self::assertSame((string)Storage::SCHEMA_VERSION, $version);
        // The write-ahead log is started again after each checkpoint and kept small.
        for ($i = 0; $i < 200; ++$i) {
            $storage->addEntry("N$i", 12, 20, str_pad((string)$i, 32, 'e'), 'c', 1000, 1000);
        }
        clearstatcache();
        self::assertLessThanOrEqual(1024 * 1024, filesize($file . '-wal'));
    }

    public function testTheBackupScriptCopiesAConsistentDatabase(): void
    {
        $settings = $this->dir->settings(self::SALT, ['database_path' => 'db/highscore.sqlite']);
        $storage = $this->open();
        for ($i = 0; $i < 3; ++$i) {
            $storage->addEntry("N$i", 12, 20, str_pad((string)$i, 32, 'f'), 'c', 1000, 100);
        }
        $target = $this->dir->path . '/backup.sqlite';
        $run = function () use ($settings, $target): array {
            $backup = escapeshellarg(__DIR__ . '/../bin/backup');
            exec('MORVELT_HIGHSCORE_SETTINGS=' . escapeshellarg($settings) . ' ' . $backup
                . ' ' . escapeshellarg($target) . ' 2>&1', $output, $status);
            return [$status, implode("\n", $output)];
        };
        self::assertSame([0, "$target: 3 entries"], $run());
        self::assertSame(0600, fileperms($target) & 0777);
        $copy = Storage::open('sqlite:' . $target);
        self::assertSame(['N0', 'N1', 'N2'], array_column($copy->best(10), 'name'));
        self::assertSame($storage->meta('form_key'), $copy->meta('form_key'));
        // An existing file is never overwritten.
        self::assertSame([1, "backup: $target exists already; give a new file"], $run());
    }

    public function testAFileRemovedUnderAKeptConnectionIsMadeAnew(): void
    {
        $storage = $this->open();
        $storage->addEntry('Alt', 12, 20, str_repeat('a', 32), 'c', 1000, 100);
        $key = $storage->formKey();
        foreach (['', '-wal', '-shm'] as $suffix) {
            @unlink($this->dir->path . '/db/highscore.sqlite' . $suffix);
        }
        // The kept connection still writes to the removed file; a new open finds the new one,
        // with a form key of its own.
        $fresh = $this->open();
        self::assertSame(0, $fresh->count());
        self::assertNotSame($key, $fresh->formKey());
        $fresh->addEntry('Neu', 12, 20, str_repeat('b', 32), 'c', 1000, 100);
        $db = new \PDO('sqlite:' . $this->dir->path . '/db/highscore.sqlite');
        self::assertSame(['Neu'], $db->query('SELECT name FROM entries')->fetchAll(\PDO::FETCH_COLUMN));
    }
}
