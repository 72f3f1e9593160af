<?php

// SPDX-License-Identifier: MIT
// A PostgreSQL server of the test's own: initdb and pg_ctl in a temporary folder, listening on
// a Unix socket there (trusted), and, when asked, on a port of 127.0.0.1 with password (SCRAM)
// authentication and a database "morvelt", as a host has it. PostgreSQL refuses to run as
// root, so root runs it as nobody.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class Postgres
{
    private TempDir $dir;
    private string $data;
    /** The server's options, for each start. */
    private string $options;
    public readonly int $port;

    public function __construct(bool $tcp = false, ?string $password = null)
    {
        $bin = self::binDir();
        $this->dir = new TempDir(0777);
        $this->data = $this->dir->path . '/data';
        if (posix_geteuid() === 0) {
            chown($this->dir->path, 'nobody');
        }
        $auth = '-A trust';
        if ($tcp) {
            file_put_contents($this->dir->path . '/pw', (string)$password);
            chmod($this->dir->path . '/pw', 0644);
            $auth = '--auth-local=trust --auth-host=scram-sha-256 --pwfile=' . escapeshellarg($this->dir->path . '/pw');
        }
        $this->run("$bin/initdb -D " . escapeshellarg($this->data)
            . " -U morvelt $auth --no-sync -E UTF8 --locale=C.UTF-8");
        @unlink($this->dir->path . '/pw');
        $this->port = $tcp ? PageServer::freePort() : 5432;
        $listen = $tcp ? "-c listen_addresses='127.0.0.1' -p {$this->port}" : "-c listen_addresses=''";
        $this->options = "$listen -c unix_socket_directories='{$this->dir->path}' -c fsync=off";
        $this->resume();
        if ($tcp) {
            $db = new \PDO($this->dsn(), null, null, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
            $db->exec('CREATE DATABASE morvelt');
        }
    }

    /** Stops the server, for as long as the test wants it down; resume() starts it again. */
    public function pause(): void
    {
        $this->run(self::binDir() . '/pg_ctl -D ' . escapeshellarg($this->data) . ' -w -m fast stop');
    }

    public function resume(): void
    {
        $this->run(self::binDir() . '/pg_ctl -D ' . escapeshellarg($this->data) . ' -w -t 120 -l '
            . escapeshellarg($this->dir->path . '/log') . ' -o ' . escapeshellarg($this->options) . ' start');
    }

    /** A further database of the page's user, on the TCP server. */
    public function createDatabase(string $name): void
    {
        $db = new \PDO($this->dsn(), null, null, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
        $db->exec("CREATE DATABASE $name");
    }

    /** Restarts the server; connections open to it are cut. */
    public function restart(): void
    {
        $this->run(self::binDir() . '/pg_ctl -D ' . escapeshellarg($this->data) . ' -w -t 120 -m fast -l '
            . escapeshellarg($this->dir->path . '/log') . ' restart');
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
        return 'pgsql:host=' . $this->dir->path . ';port=' . $this->port . ';dbname=postgres;user=morvelt';
    }

    /** Drops and recreates the page's tables, so that each test starts empty. */
    public function reset(): void
    {
        $db = new \PDO($this->dsn(), null, null, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
        $db->exec('DROP TABLE IF EXISTS meta, entries, recent, tokens, banned');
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
