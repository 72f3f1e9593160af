<?php
// SPDX-License-Identifier: MIT
// The entries, the token lookup table and the hourly counters, in SQLite or PostgreSQL via PDO.
declare(strict_types=1);

namespace Morvelt\Highscore;

use PDO;

final class Storage
{
    public const SCHEMA_VERSION = 1;

    private readonly bool $sqlite;

    private bool $inTransaction = false;

    private function __construct(private readonly PDO $db)
    {
        $this->sqlite = $db->getAttribute(PDO::ATTR_DRIVER_NAME) === 'sqlite';
        // A request cut short inside a transaction (a fatal error, a time limit) must not leave
        // the kept connection holding the write lock.
        register_shutdown_function(function (): void {
            if ($this->inTransaction) {
                $this->db->exec('ROLLBACK');
            }
        });
    }

    public static function open(string $dsn, ?string $user = null, ?string $password = null): self
    {
        $options = [
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_ASSOC,
            PDO::ATTR_EMULATE_PREPARES => false,
            PDO::ATTR_STRINGIFY_FETCHES => false,
        ];
        if (str_starts_with($dsn, 'sqlite:')) {
            $file = substr($dsn, 7);
            $dir = dirname($file);
            if (!is_dir($dir) && !@mkdir($dir, 0700, true) && !is_dir($dir)) {
                throw new \RuntimeException('cannot create the database folder');
            }
            if (!file_exists($file) && touch($file)) {
                chmod($file, 0600); // holds the page's form key; SQLite gives its side files the same mode
            }
            $options[PDO::ATTR_TIMEOUT] = 15; // seconds to wait for a lock
            // Opening the file costs more than a request's queries (the write-ahead log is set up
            // anew each time), so each server process keeps its connection.
            $options[PDO::ATTR_PERSISTENT] = true;
        }
        $db = new PDO($dsn, $user, $password, $options);
        if (str_starts_with($dsn, 'sqlite:')) {
            // Readers never wait for the writer; writers wait their turn instead of failing.
            $db->exec('PRAGMA busy_timeout = 15000');
            $db->exec('PRAGMA journal_mode = WAL');
            $db->exec('PRAGMA synchronous = NORMAL');
        }
        $storage = new self($db);
        $storage->ensureSchema();
        return $storage;
    }

    public function driver(): string
    {
        return $this->sqlite ? 'sqlite' : 'pgsql';
    }

    private function ensureSchema(): void
    {
        $version = $this->schemaVersion();
        if ($version === self::SCHEMA_VERSION) {
            return;
        }
        if ($version !== null) {
            throw new \RuntimeException("database schema version $version is not known to this page");
        }
        $this->transaction(function (): void {
            if (!$this->sqlite) {
                // One creator at a time; SQLite's BEGIN IMMEDIATE does the same.
                $this->db->exec('SELECT pg_advisory_xact_lock(7262010)');
            }
            $this->db->exec('CREATE TABLE IF NOT EXISTS meta (name VARCHAR(40) PRIMARY KEY, value VARCHAR(200) NOT NULL)');
            if ($this->db->query("SELECT value FROM meta WHERE name = 'schema_version'")->fetchColumn() !== false) {
                return; // another request created it meanwhile
            }
            $id = $this->sqlite ? 'INTEGER PRIMARY KEY AUTOINCREMENT' : 'BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY';
            $this->db->exec("CREATE TABLE IF NOT EXISTS entries (
                id $id,
                name VARCHAR(100) NOT NULL,
                score INTEGER NOT NULL,
                position INTEGER NOT NULL,
                created_at BIGINT NOT NULL,
                client CHAR(64) NOT NULL,
                form_nonce CHAR(32) NOT NULL UNIQUE)");
            $this->db->exec('CREATE INDEX IF NOT EXISTS entries_rank ON entries (score DESC, id)');
            $this->db->exec('CREATE TABLE IF NOT EXISTS lookup (kind CHAR(1) NOT NULL, token CHAR(32) NOT NULL,
                value INTEGER NOT NULL, PRIMARY KEY (kind, token))');
            $this->db->exec('CREATE TABLE IF NOT EXISTS hourly (client CHAR(64) NOT NULL, hour BIGINT NOT NULL,
                count INTEGER NOT NULL, PRIMARY KEY (client, hour))');
            $insert = $this->db->prepare('INSERT INTO meta (name, value) VALUES (?, ?)');
            $insert->execute(['form_key', bin2hex(random_bytes(32))]);
            $insert->execute(['schema_version', (string)self::SCHEMA_VERSION]);
        });
    }

    private function schemaVersion(): ?int
    {
        try {
            $v = $this->db->query("SELECT value FROM meta WHERE name = 'schema_version'")->fetchColumn();
        } catch (\PDOException) {
            return null; // no meta table yet
        }
        return $v === false ? null : (int)$v;
    }

    /**
     * Runs $work in one transaction. SQLite takes the write lock at the start (BEGIN IMMEDIATE),
     * so a transaction never has to give up halfway because another writer came first.
     * @template T
     * @param callable(): T $work
     * @return T
     */
    public function transaction(callable $work): mixed
    {
        if ($this->sqlite) {
            $this->db->exec('BEGIN IMMEDIATE');
            $this->inTransaction = true;
            try {
                $result = $work();
                $this->db->exec('COMMIT');
                $this->inTransaction = false;
                return $result;
            } catch (\Throwable $e) {
                $this->db->exec('ROLLBACK');
                $this->inTransaction = false;
                throw $e;
            }
        }
        $this->db->beginTransaction();
        try {
            $result = $work();
            $this->db->commit();
            return $result;
        } catch (\Throwable $e) {
            $this->db->rollBack();
            throw $e;
        }
    }

    public function meta(string $name): ?string
    {
        $q = $this->db->prepare('SELECT value FROM meta WHERE name = ?');
        $q->execute([$name]);
        $v = $q->fetchColumn();
        return $v === false ? null : (string)$v;
    }

    /**
     * The score and position whose tokens these are, or null for each that matches nothing.
     * @return array{score: ?int, position: ?int}
     */
    public function lookUp(string $scoreToken, string $percentToken): array
    {
        $q = $this->db->prepare("SELECT kind, value FROM lookup WHERE (kind = 's' AND token = ?) OR (kind = 'p' AND token = ?)");
        $q->execute([$scoreToken, $percentToken]);
        $found = ['score' => null, 'position' => null];
        foreach ($q->fetchAll() as $row) {
            $found[$row['kind'] === 's' ? 'score' : 'position'] = (int)$row['value'];
        }
        return $found;
    }

    /** The tag of the salt the lookup table was made with: the token of the score 1. */
    public function lookupTag(): ?string
    {
        return $this->meta('lookup_tag');
    }

    /** Fills the lookup table anew for this salt. */
    public function rebuildLookup(string $salt): void
    {
        $tag = Tokens::token($salt, '1');
        $this->transaction(function () use ($salt, $tag): void {
            if (!$this->sqlite) {
                $this->db->exec('LOCK TABLE lookup IN EXCLUSIVE MODE');
            }
            if ($this->meta('lookup_tag') === $tag) {
                return; // built meanwhile by another request
            }
            $this->db->exec('DELETE FROM lookup');
            $insert = $this->db->prepare('INSERT INTO lookup (kind, token, value) VALUES (?, ?, ?)');
            foreach (Tokens::all($salt) as $row) {
                $insert->execute($row);
            }
            $this->db->prepare('DELETE FROM meta WHERE name = ?')->execute(['lookup_tag']);
            $this->db->prepare('INSERT INTO meta (name, value) VALUES (?, ?)')->execute(['lookup_tag', $tag]);
        });
    }

    /**
     * Stores one entry unless its form was used already or the client's hourly limit is reached.
     * @return array{status: 'stored'|'used'|'limit', id: ?int}
     */
    public function addEntry(string $name, int $score, int $position, string $nonce, string $client, int $now, int $perHour): array
    {
        return $this->transaction(function () use ($name, $score, $position, $nonce, $client, $now, $perHour): array {
            $q = $this->db->prepare('SELECT id FROM entries WHERE form_nonce = ?');
            $q->execute([$nonce]);
            $existing = $q->fetchColumn();
            if ($existing !== false) {
                return ['status' => 'used', 'id' => (int)$existing];
            }
            $hour = intdiv($now, 3600);
            $this->db->prepare('DELETE FROM hourly WHERE hour < ?')->execute([$hour]);
            $count = $this->db->prepare('INSERT INTO hourly (client, hour, count) VALUES (?, ?, 1)
                ON CONFLICT (client, hour) DO UPDATE SET count = hourly.count + 1 RETURNING count');
            $count->execute([$client, $hour]);
            if ((int)$count->fetchColumn() > $perHour) {
                throw new LimitReached();
            }
            $insert = $this->db->prepare('INSERT INTO entries (name, score, position, created_at, client, form_nonce)
                VALUES (?, ?, ?, ?, ?, ?) RETURNING id');
            $insert->execute([$name, $score, $position, $now, $client, $nonce]);
            return ['status' => 'stored', 'id' => (int)$insert->fetchColumn()];
        });
    }

    /** @return list<array{id: int, name: string, score: int, position: int, created_at: int}> best first */
    public function best(int $limit): array
    {
        $q = $this->db->prepare('SELECT id, name, score, position, created_at FROM entries
            ORDER BY score DESC, id ASC LIMIT ?');
        $q->bindValue(1, $limit, PDO::PARAM_INT);
        $q->execute();
        return array_map(self::typed(...), $q->fetchAll());
    }

    /** @return ?array{id: int, name: string, score: int, position: int, created_at: int, rank: int} */
    public function entry(int $id): ?array
    {
        $q = $this->db->prepare('SELECT id, name, score, position, created_at FROM entries WHERE id = ?');
        $q->execute([$id]);
        $row = $q->fetch();
        if ($row === false) {
            return null;
        }
        $row = self::typed($row);
        $r = $this->db->prepare('SELECT COUNT(*) FROM entries WHERE score > ? OR (score = ? AND id < ?)');
        $r->execute([$row['score'], $row['score'], $row['id']]);
        $row['rank'] = (int)$r->fetchColumn() + 1;
        return $row;
    }

    public function count(): int
    {
        return (int)$this->db->query('SELECT COUNT(*) FROM entries')->fetchColumn();
    }

    /** @param array<string, mixed> $row */
    private static function typed(array $row): array
    {
        return ['id' => (int)$row['id'], 'name' => (string)$row['name'], 'score' => (int)$row['score'],
            'position' => (int)$row['position'], 'created_at' => (int)$row['created_at']];
    }
}

