<?php

// SPDX-License-Identifier: MIT
// The entries, the hourly counters, the names the host banned, the token table of each salt and
// the plain table as the page renders it, in SQLite or PostgreSQL via PDO.
declare(strict_types=1);

namespace Morvelt\Highscore;

use PDO;

final class Storage
{
    public const SCHEMA_VERSION = 5;

    /** How long an entry counts against its client's limit, and how long its client key is kept. */
    public const LIMIT_WINDOW = 3600;

    /**
     * Places are counted up to this one. Counting the better entries costs as many steps as
     * there are, so past it the page says only that the entry stands behind it.
     */
    public const RANK_COUNTED = 10000;

    /** The write-ahead log is cut back to this size after a checkpoint. */
    private const JOURNAL_SIZE_LIMIT = 1048576;

    private readonly bool $sqlite;

    private bool $inTransaction = false;

    /** @var ?array<string, string> the meta rows, once read (null until then) */
    private ?array $meta = null;

    /** Whether a statement of this request went through on the connection. */
    private bool $started = false;

    /** The form key, once read: with the meta rows, or with the tokens of a lookup. */
    private ?string $formKey = null;

    /** @param ?\Closure(): PDO $reconnect opens a kept PostgreSQL connection anew */
    private function __construct(private PDO $db, private readonly ?\Closure $reconnect = null)
    {
        $this->sqlite = $db->getAttribute(PDO::ATTR_DRIVER_NAME) === 'sqlite';
        // A request cut short inside a transaction (a fatal error, a time limit) must not leave
        // the kept connection holding a lock or an open transaction.
        register_shutdown_function(function (): void {
            if ($this->inTransaction) {
                try {
                    $this->db->exec('ROLLBACK');
                } catch (\PDOException) {
                    // the connection is gone, and its transaction with it
                }
            }
        });
    }

    /**
     * Opens the database, creating the SQLite file on first use, and the schema at the first
     * query. Each server process keeps its connection: opening a SQLite file sets up its
     * write-ahead log anew, and a PostgreSQL connection with password authentication costs more
     * than the queries of a request. A kept PostgreSQL connection that the server closed
     * meanwhile is opened again.
     * @throws HostError when the SQLite folder or file cannot be made or written
     */
    public static function open(string $dsn, ?string $user = null, ?string $password = null): self
    {
        $options = [
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_ASSOC,
            PDO::ATTR_EMULATE_PREPARES => false,
            PDO::ATTR_STRINGIFY_FETCHES => false,
            PDO::ATTR_PERSISTENT => true,
        ];
        if (str_starts_with($dsn, 'sqlite:')) {
            // Kept connections are told apart by the file's identity: a file that was removed or
            // replaced gets a connection of its own instead of one that still writes to the old one.
            $options[PDO::ATTR_PERSISTENT] = self::prepareFile(substr($dsn, 7));
            $options[PDO::ATTR_TIMEOUT] = 15; // seconds to wait for a lock
            return new self(self::connect($dsn, $user, $password, $options, true));
        }
        // Parameters go with the query in one round trip, never into its text.
        $options[PDO::PGSQL_ATTR_DISABLE_PREPARES] = true;
        return new self(
            self::connect($dsn, $user, $password, $options, false),
            fn (): PDO => self::connect($dsn, $user, $password, $options, false)
        );
    }

    /** @param array<int|string, int> $stat */
    private static function fileKey(array $stat): string
    {
        return 'file-' . $stat['dev'] . '-' . $stat['ino'];
    }

    /** Sets up a new SQLite connection; a kept one has these settings from its first request. */
    private function configure(): void
    {
        // Readers never wait for the writer; writers wait their turn instead of failing.
        // Deleted rows (the expired client keys, removed entries) are overwritten, not left in
        // free pages.
        $this->db->exec('PRAGMA busy_timeout = 15000');
        // A switch to WAL needs the file alone for a moment. A connection that meets another one
        // holding the write lock (the first requests on a new file all switch at once) is told
        // "locked" at once, without the busy wait, so it tries again for as long as that wait.
        $until = hrtime(true) + 15_000_000_000;
        while (true) {
            try {
                $this->db->exec('PRAGMA journal_mode = WAL');
                break;
            } catch (\PDOException $e) {
                if (!str_contains($e->getMessage(), 'database is locked') || hrtime(true) > $until) {
                    throw $e;
                }
                usleep(5000);
            }
        }
        $this->db->exec('PRAGMA synchronous = NORMAL');
        $this->db->exec('PRAGMA secure_delete = ON');
        $this->db->exec('PRAGMA journal_size_limit = ' . self::JOURNAL_SIZE_LIMIT);
    }

    /**
     * Reads the meta rows unless they were read in this request, and makes the schema where it
     * is missing or old. Reads that need no meta row skip this (select): the table is one
     * statement, which matters where each is a round trip to PostgreSQL.
     */
    private function ready(): void
    {
        if ($this->meta === null && !$this->readMeta()) {
            $this->ensureSchema();
        }
    }

    /** @param array<int, mixed> $options */
    private static function connect(string $dsn, ?string $user, ?string $password, array $options, bool $sqlite): PDO
    {
        try {
            return new PDO($dsn, $user, $password, $options);
        } catch (\PDOException $e) {
            throw new HostError(sprintf(
                'cannot open the database (%s): %s',
                $sqlite ? $dsn : 'database_dsn',
                $e->getMessage()
            ));
        }
    }

    /**
     * Makes the SQLite file's folder and the file where they are missing; answers the key that
     * names the file's kept connection.
     */
    private static function prepareFile(string $file): string
    {
        $stat = @stat($file);
        if ($stat !== false && is_writable($file)) {
            return self::fileKey($stat);
        }
        $dir = dirname($file);
        $user = self::processUser();
        if (!is_dir($dir)) {
            if (!@mkdir($dir, 0700, true) && !is_dir($dir)) {
                throw new HostError(sprintf('cannot create the database folder %s (%s) as user %s; make it, '
                    . 'owned by that user: install -d -m 700 -o %s %s', $dir, self::lastError(), $user, $user, $dir));
            }
        }
        if (!file_exists($file)) {
            if (!is_writable($dir) || !@touch($file)) {
                throw new HostError(sprintf(
                    'cannot create the database file %s: the folder %s is not writable by user %s; '
                    . 'make it theirs: chown %s %s && chmod 700 %s',
                    $file,
                    $dir,
                    $user,
                    $user,
                    $dir,
                    $dir
                ));
            }
            chmod($file, 0600); // holds the page's form key; SQLite gives its side files the same mode
        }
        if (!is_writable($file) || !is_writable($dir)) {
            throw new HostError(sprintf('the database %s or its folder is not writable by user %s (SQLite writes its '
                . 'log beside the file): chown %s %s %s', $file, $user, $user, $dir, $file));
        }
        clearstatcache();
        $stat = stat($file);
        return self::fileKey($stat);
    }

    private static function processUser(): string
    {
        $uid = posix_geteuid();
        $entry = posix_getpwuid($uid);
        return $entry === false ? (string)$uid : $entry['name'];
    }

    private static function lastError(): string
    {
        $error = error_get_last();
        return $error === null ? 'unknown cause' : preg_replace('/^\w+\(\): /', '', $error['message']);
    }

    public function driver(): string
    {
        return $this->sqlite ? 'sqlite' : 'pgsql';
    }

    /** Makes the schema, or adds what versions 3 and 4 lack, unless the meta rows just read show the current one. */
    private function ensureSchema(): void
    {
        $version = isset($this->meta['schema_version']) ? (int)$this->meta['schema_version'] : null;
        if ($version !== null && !in_array($version, [3, 4, self::SCHEMA_VERSION], true)) {
            throw new \RuntimeException("database schema version $version is not known to this page");
        }
        $this->transaction(function (): void {
            if (!$this->sqlite) {
                // One creator at a time; SQLite's BEGIN IMMEDIATE does the same.
                $this->db->exec('SELECT pg_advisory_xact_lock(7262010)');
            }
            $this->db->exec('CREATE TABLE IF NOT EXISTS meta '
                . '(name VARCHAR(40) PRIMARY KEY, value VARCHAR(200) NOT NULL)');
            $version = $this->db->query("SELECT value FROM meta WHERE name = 'schema_version'")->fetchColumn();
            if ($version === (string)self::SCHEMA_VERSION) {
                return; // another request made it meanwhile
            }
            $id = $this->sqlite
                ? 'INTEGER PRIMARY KEY AUTOINCREMENT'
                : 'BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY';
            $this->db->exec("CREATE TABLE IF NOT EXISTS entries (
                id $id,
                name VARCHAR(100) NOT NULL,
                score INTEGER NOT NULL,
                position INTEGER NOT NULL,
                created_at BIGINT NOT NULL,
                form_nonce CHAR(32) NOT NULL UNIQUE)");
            $this->db->exec('CREATE INDEX IF NOT EXISTS entries_rank ON entries (score DESC, id)');
            // One row per entry of the last hour: the keyed hash of its client and its time.
            $this->db->exec('CREATE TABLE IF NOT EXISTS recent (client CHAR(64) NOT NULL, at BIGINT NOT NULL)');
            $this->db->exec('CREATE INDEX IF NOT EXISTS recent_client ON recent (client, at)');
            $this->db->exec('CREATE INDEX IF NOT EXISTS recent_at ON recent (at)');
            // Every token a game can give, for each salt that a page of this database uses.
            $this->db->exec('CREATE TABLE IF NOT EXISTS tokens (salt CHAR(32) NOT NULL, kind CHAR(1) NOT NULL, '
                . 'token CHAR(32) NOT NULL, value INTEGER NOT NULL, PRIMARY KEY (salt, kind, token))');
            // Texts that no name may contain, case-folded (bin/entries ban).
            $this->db->exec('CREATE TABLE IF NOT EXISTS banned (text VARCHAR(100) PRIMARY KEY)');
            // The plain table as rendered for each of its forms (rows, zone, markup). Every
            // change of the entries, the page's or one made by hand, counts table_version up and
            // removes the renderings, in the changing transaction (renderTable relies on both).
            $this->db->exec('CREATE TABLE IF NOT EXISTS rendered (name VARCHAR(200) PRIMARY KEY, body TEXT NOT NULL)');
            $this->db->exec("INSERT INTO meta (name, value) VALUES ('table_version', '0') "
                . 'ON CONFLICT (name) DO NOTHING');
            $changed = "UPDATE meta SET value = CAST(CAST(value AS BIGINT) + 1 AS VARCHAR(200)) "
                . "WHERE name = 'table_version'; DELETE FROM rendered;";
            if ($this->sqlite) {
                foreach (['INSERT', 'UPDATE', 'DELETE'] as $event) {
                    $this->db->exec("CREATE TRIGGER IF NOT EXISTS entries_" . strtolower($event)
                        . " AFTER $event ON entries BEGIN $changed END");
                }
            } else {
                $this->db->exec("CREATE OR REPLACE FUNCTION entries_changed() RETURNS trigger LANGUAGE plpgsql "
                    . "AS \$\$ BEGIN $changed RETURN NULL; END \$\$");
                $this->db->exec('CREATE OR REPLACE TRIGGER entries_changed AFTER INSERT OR UPDATE OR DELETE '
                    . 'OR TRUNCATE ON entries FOR EACH STATEMENT EXECUTE FUNCTION entries_changed()');
            }
            if ($version === '3' || $version === '4') {
                $this->db->exec("UPDATE meta SET value = '" . self::SCHEMA_VERSION . "' WHERE name = 'schema_version'");
                return;
            }
            $insert = $this->db->prepare('INSERT INTO meta (name, value) VALUES (?, ?)');
            $insert->execute(['form_key', bin2hex(random_bytes(32))]);
            $insert->execute(['schema_version', (string)self::SCHEMA_VERSION]);
        });
        $this->readMeta();
    }

    /** @return bool whether the database has the current schema */
    private function readMeta(): bool
    {
        $rows = $this->attempt(function (): array {
            try {
                return $this->db->query('SELECT name, value FROM meta')->fetchAll(PDO::FETCH_KEY_PAIR);
            } catch (\PDOException $e) {
                if (self::missingTable($e)) {
                    return []; // a new database
                }
                throw $e;
            }
        }, false);
        $this->meta = $rows;
        return ($rows['schema_version'] ?? null) === (string)self::SCHEMA_VERSION;
    }

    /**
     * Runs a statement outside a transaction. The request's first one sets up a new SQLite
     * connection (its journal_size_limit is still -1; a pragma that reads no table takes no
     * lock), and opens a kept PostgreSQL connection anew when it fails: one whose server went
     * away meanwhile (a restart) looks alive until then. With $makeSchema a missing table is
     * made (a new database, or one of version 3) and the statement run again.
     * @template T
     * @param callable(): T $statement
     * @return T
     */
    private function attempt(callable $statement, bool $makeSchema = true): mixed
    {
        if (!$this->started && $this->sqlite) {
            if ((int)$this->db->query('PRAGMA journal_size_limit')->fetchColumn() !== self::JOURNAL_SIZE_LIMIT) {
                $this->configure();
            }
        }
        try {
            $result = $statement();
        } catch (\PDOException $e) {
            if ($makeSchema && self::missingTable($e)) {
                $this->meta = null;
                $this->ready();
            } elseif (!$this->started && $this->reconnect !== null) {
                $this->db = ($this->reconnect)();
            } else {
                throw $e;
            }
            $this->started = true;
            $result = $statement();
        }
        $this->started = true;
        return $result;
    }

    /** @param list<int|string> $params */
    private function select(string $sql, array $params = []): \PDOStatement
    {
        return $this->attempt(function () use ($sql, $params): \PDOStatement {
            $q = $this->db->prepare($sql);
            foreach ($params as $i => $value) {
                $q->bindValue($i + 1, $value, is_int($value) ? PDO::PARAM_INT : PDO::PARAM_STR);
            }
            $q->execute();
            return $q;
        });
    }

    private static function missingTable(\PDOException $e): bool
    {
        return $e->getCode() === '42P01'
            || ($e->getCode() === 'HY000' && str_contains($e->getMessage(), 'no such table'));
    }

    /**
     * Runs $work in one transaction. SQLite takes the write lock at the start (BEGIN IMMEDIATE),
     * so a transaction never has to give up halfway because another writer came first; after it,
     * a checkpoint moves what it wrote from the write-ahead log into the database file.
     * @template T
     * @param callable(): T $work
     * @return T
     */
    public function transaction(callable $work): mixed
    {
        $this->ready();
        $this->inTransaction = true;
        if ($this->sqlite) {
            $this->db->exec('BEGIN IMMEDIATE');
        } else {
            $this->db->beginTransaction();
        }
        try {
            $result = $work();
        } catch (\Throwable $e) {
            $this->sqlite ? $this->db->exec('ROLLBACK') : $this->db->rollBack();
            $this->inTransaction = false;
            throw $e;
        }
        $this->sqlite ? $this->db->exec('COMMIT') : $this->db->commit();
        $this->inTransaction = false;
        if ($this->sqlite) {
            // Passive: never waits for readers; what they still need is copied at a later write.
            $this->db->query('PRAGMA wal_checkpoint(PASSIVE)')->fetchAll();
        }
        return $result;
    }

    /** Copies the whole SQLite database, as one consistent state, into a new file. */
    public function backUpTo(string $file): void
    {
        if (!$this->sqlite) {
            throw new \LogicException('only a SQLite database is backed up this way');
        }
        $this->ready();
        $this->db->prepare('VACUUM INTO ?')->execute([$file]);
    }

    public function meta(string $name): ?string
    {
        $this->ready();
        return $this->meta[$name] ?? null;
    }

    /** The key that signs this database's forms, made with the database. */
    public function formKey(): string
    {
        return $this->formKey ??= (string)$this->meta('form_key');
    }

    /**
     * Stores one entry unless its form was used already or the client's limit is reached: at most
     * $perHour entries in any LIMIT_WINDOW seconds. Client keys older than that are removed.
     * Two sends of one form at the same moment store one entry; the other answers 'used'.
     * @return array{status: 'stored'|'used', id: int}
     * @throws LimitReached
     */
    public function addEntry(
        string $name,
        int $score,
        int $position,
        string $nonce,
        string $client,
        int $now,
        int $perHour
    ): array {
        return $this->transaction(function () use ($name, $score, $position, $nonce, $client, $now, $perHour): array {
            // A second send of the form waits here for the first one's transaction and then
            // stores nothing (PostgreSQL); under SQLite's write lock it finds the row at once.
            $insert = $this->db->prepare('INSERT INTO entries (name, score, position, created_at, form_nonce)
                VALUES (?, ?, ?, ?, ?) ON CONFLICT (form_nonce) DO NOTHING RETURNING id');
            $insert->execute([$name, $score, $position, $now, $nonce]);
            $id = $insert->fetchColumn();
            if ($id === false) {
                $q = $this->db->prepare('SELECT id FROM entries WHERE form_nonce = ?');
                $q->execute([$nonce]);
                return ['status' => 'used', 'id' => (int)$q->fetchColumn()];
            }
            if (!$this->sqlite) {
                // One entry of a client at a time, so that two at once cannot both pass the count.
                $this->db->prepare('SELECT pg_advisory_xact_lock(?)')->execute([(int)hexdec(substr($client, 0, 15))]);
            }
            $since = $now - self::LIMIT_WINDOW;
            $this->db->prepare('DELETE FROM recent WHERE at <= ?')->execute([$since]);
            $q = $this->db->prepare('SELECT COUNT(*) AS n, MIN(at) AS oldest FROM recent WHERE client = ? AND at > ?');
            $q->execute([$client, $since]);
            $counted = $q->fetch();
            if ((int)$counted['n'] >= $perHour) {
                throw new LimitReached(max(1, (int)$counted['oldest'] + self::LIMIT_WINDOW - $now));
            }
            $this->db->prepare('INSERT INTO recent (client, at) VALUES (?, ?)')->execute([$client, $now]);
            return ['status' => 'stored', 'id' => (int)$id];
        });
    }

    /**
     * Removes these entries.
     * @param list<int> $ids
     * @return list<array{id: int, name: string, score: int, position: int, created_at: int}> the removed ones
     */
    public function remove(array $ids): array
    {
        return $this->transaction(function () use ($ids): array {
            $removed = [];
            $find = $this->db->prepare('SELECT id, name, score, position, created_at FROM entries WHERE id = ?');
            $delete = $this->db->prepare('DELETE FROM entries WHERE id = ?');
            foreach ($ids as $id) {
                $find->execute([$id]);
                $row = $find->fetch();
                $find->closeCursor();
                if ($row !== false) {
                    $delete->execute([$id]);
                    $removed[] = self::typed($row);
                }
            }
            return $removed;
        });
    }

    /** The client keys still kept, for the tests of how long they are kept. */
    public function keptClients(): int
    {
        return (int)$this->select('SELECT COUNT(*) FROM recent')->fetchColumn();
    }

    /** @return list<array{id: int, name: string, score: int, position: int, created_at: int}> best first */
    public function best(int $limit): array
    {
        $q = $this->select('SELECT id, name, score, position, created_at FROM entries
            ORDER BY score DESC, id ASC LIMIT ?', [$limit]);
        return array_map(self::typed(...), $q->fetchAll());
    }

    /**
     * The entries newest first, in batches, so that a long list never sits in memory at once.
     * @return \Generator<array{id: int, name: string, score: int, position: int, created_at: int}>
     */
    public function newest(): \Generator
    {
        $below = PHP_INT_MAX;
        do {
            $rows = $this->select('SELECT id, name, score, position, created_at FROM entries
                WHERE id < ? ORDER BY id DESC LIMIT 500', [$below])->fetchAll();
            foreach ($rows as $row) {
                $below = (int)$row['id'];
                yield self::typed($row);
            }
        } while (count($rows) === 500);
    }

    /**
     * An entry with its place: one more than the entries with more points (equal points, equal
     * place), or null as the place of an entry behind RANK_COUNTED.
     * @return ?array{id: int, name: string, score: int, position: int, created_at: int, rank: ?int}
     */
    public function entry(int $id): ?array
    {
        $row = $this->select('SELECT id, name, score, position, created_at FROM entries WHERE id = ?', [$id])->fetch();
        if ($row === false) {
            return null;
        }
        $row = self::typed($row);
        // The better entries lie before it in the index of places; at most RANK_COUNTED are counted.
        $better = (int)$this->select('SELECT COUNT(*) FROM (SELECT 1 FROM entries WHERE score > ? LIMIT '
            . self::RANK_COUNTED . ') better', [$row['score']])->fetchColumn();
        $row['rank'] = $better < self::RANK_COUNTED ? $better + 1 : null;
        return $row;
    }

    /** The plain table as renderTable kept it under this name, unless the entries changed since: one statement. */
    public function renderedTable(string $name): ?string
    {
        $body = $this->select('SELECT body FROM rendered WHERE name = ?', [$name])->fetchColumn();
        return $body === false ? null : (string)$body;
    }

    /**
     * Renders the best $rows entries with $render and keeps the result under $name, unless the
     * entries changed meanwhile. The count of changes is read before the entries, and again
     * before the rendering is stored, under a lock that waits for a change under way (on SQLite,
     * the write lock): a change committed in between has counted it up.
     * @param callable(list<array{id: int, name: string, score: int, position: int, created_at: int}>): string $render
     */
    public function renderTable(string $name, int $rows, callable $render): string
    {
        $version = $this->select("SELECT value FROM meta WHERE name = 'table_version'")->fetchColumn();
        $body = $render($this->best($rows));
        $this->transaction(function () use ($name, $body, $version): void {
            $now = $this->db->query("SELECT value FROM meta WHERE name = 'table_version'"
                . ($this->sqlite ? '' : ' FOR SHARE'))->fetchColumn();
            if ($now === $version) {
                $this->db->prepare('INSERT INTO rendered (name, body) VALUES (?, ?) '
                    . 'ON CONFLICT (name) DO UPDATE SET body = excluded.body')->execute([$name, $body]);
            }
        });
        return $body;
    }

    public function count(): int
    {
        return (int)$this->select('SELECT COUNT(*) FROM entries')->fetchColumn();
    }

    /**
     * The values that these two tokens stand for in the table of the salt named $salt (its
     * kinds 's' and 'p'), and whether that table holds anything at all. The form key comes with
     * them (kind 'k'), since the form that a lookup shows needs it: one round trip to PostgreSQL.
     * @return array{?int, ?int, bool} score, position, whether the table was made
     */
    public function tokenValues(string $salt, string $scoreToken, string $percentToken): array
    {
        $q = $this->select("SELECT kind, token, value FROM tokens WHERE salt = ? AND kind IN ('s', 'p') "
            . "AND token IN (?, ?) UNION ALL SELECT 'k', value, 0 FROM meta WHERE name = 'form_key'", [
            $salt, $scoreToken, $percentToken]);
        $found = ['s' => null, 'p' => null];
        foreach ($q->fetchAll() as $row) {
            if ($row['kind'] === 'k') {
                $this->formKey = (string)$row['token'];
            } elseif ($row['token'] === ($row['kind'] === 's' ? $scoreToken : $percentToken)) {
                $found[$row['kind']] = (int)$row['value'];
            }
        }
        if ($found['s'] !== null && $found['p'] !== null) {
            return [$found['s'], $found['p'], true];
        }
        $made = $this->select('SELECT 1 FROM tokens WHERE salt = ? LIMIT 1', [$salt])->fetchColumn() !== false;
        return [$found['s'], $found['p'], $made];
    }

    /**
     * Stores the table of the salt named $salt, unless another request stored it meanwhile.
     * @param iterable<array{string, string, int}> $rows kind, token, value
     */
    public function storeTokens(string $salt, iterable $rows): void
    {
        $this->transaction(function () use ($salt, $rows): void {
            if (!$this->sqlite) {
                // One maker at a time, so that a second one sees the first one's table instead of
                // failing on its keys; SQLite's BEGIN IMMEDIATE does the same.
                $this->db->exec('SELECT pg_advisory_xact_lock(7262011)');
            }
            $made = $this->db->prepare('SELECT 1 FROM tokens WHERE salt = ? LIMIT 1');
            $made->execute([$salt]);
            if ($made->fetchColumn() !== false) {
                return;
            }
            // Many rows per statement: one PostgreSQL round trip each instead of one per token.
            $batch = [];
            $flush = function () use (&$batch): void {
                $this->db->prepare('INSERT INTO tokens (salt, kind, token, value) VALUES '
                    . implode(', ', array_fill(0, intdiv(count($batch), 4), '(?, ?, ?, ?)')))->execute($batch);
                $batch = [];
            };
            foreach ($rows as [$kind, $token, $value]) {
                array_push($batch, $salt, $kind, $token, $value);
                if (count($batch) >= 4 * 250) {
                    $flush();
                }
            }
            if ($batch !== []) {
                $flush();
            }
        });
    }

    /** @return list<string> the banned texts, case-folded */
    public function bans(): array
    {
        return $this->select('SELECT text FROM banned ORDER BY text')->fetchAll(PDO::FETCH_COLUMN);
    }

    /** Bans a case-folded text; whether it was not banned before. */
    public function ban(string $folded): bool
    {
        return $this->transaction(function () use ($folded): bool {
            $insert = $this->db->prepare('INSERT INTO banned (text) VALUES (?) ON CONFLICT (text) DO NOTHING');
            $insert->execute([$folded]);
            return $insert->rowCount() === 1;
        });
    }

    /** Lifts the ban of a case-folded text; whether it was banned. */
    public function unban(string $folded): bool
    {
        return $this->transaction(function () use ($folded): bool {
            $delete = $this->db->prepare('DELETE FROM banned WHERE text = ?');
            $delete->execute([$folded]);
            return $delete->rowCount() === 1;
        });
    }

    /** @param array<string, mixed> $row */
    private static function typed(array $row): array
    {
        return ['id' => (int)$row['id'], 'name' => (string)$row['name'], 'score' => (int)$row['score'],
            'position' => (int)$row['position'], 'created_at' => (int)$row['created_at']];
    }
}
