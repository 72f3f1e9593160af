<?php
// SPDX-License-Identifier: MIT
// A PostgreSQL server of the test's own: initdb and pg_ctl in a temporary folder, listening on
// a Unix socket there only. PostgreSQL refuses to run as root, so root runs it as nobody.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class Postgres
{
    private TempDir $dir;
    private string $data;

    public function __construct()
    {
        $bin = self::binDir();
        $this->dir = new TempDir(0777);
        $this->data = $this->dir->path . '/data';
        if (posix_geteuid() === 0) {
            chown($this->dir->path, 'nobody');
        }
        $this->run("$bin/initdb -D " . escapeshellarg($this->data) . ' -U morvelt -A trust --no-sync -E UTF8 --locale=C.UTF-8');
        $options = "-c listen_addresses='' -c unix_socket_directories='{$this->dir->path}' -c fsync=off";
        $this->run("$bin/pg_ctl -D " . escapeshellarg($this->data) . ' -w -t 120 -l ' . escapeshellarg($this->dir->path . '/log')
            . ' -o ' . escapeshellarg($options) . ' start');
    }

    public static function binDir(): string
    {
        foreach (glob('/usr/lib/postgresql/*/bin/pg_ctl') ?: [] as $pgCtl) {
            return dirname($pgCtl);
        }
        throw new \RuntimeException('PostgreSQL is not installed (Debian package postgresql)');
    }

    public function dsn(): string
    {
        return 'pgsql:host=' . $this->dir->path . ';dbname=postgres;user=morvelt';
    }

    /** Drops and recreates the page's tables, so that each test starts empty. */
    public function reset(): void
    {
        $db = new \PDO($this->dsn(), null, null, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
        $db->exec('DROP TABLE IF EXISTS meta, entries, lookup, hourly, recent');
    }

    public function stop(): void
    {
        $this->run(self::binDir() . '/pg_ctl -D ' . escapeshellarg($this->data) . ' -w -m fast stop');
        $this->dir->remove();
    }

    private function run(string $command): void
    {
        if (posix_geteuid() === 0) {
            $command = 'runuser -u nobody -- ' . $command;
        }
        exec("cd / && $command 2>&1", $output, $status);
        if ($status !== 0) {
            throw new \RuntimeException("$command failed:\n" . implode("\n", $output));
        }
    }
}
