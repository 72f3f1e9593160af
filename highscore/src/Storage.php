<?php

// SPDX-License-Identifier: MIT
// The entries and the hourly counters, in SQLite or PostgreSQL via PDO.
declare(strict_types=1);

namespace Morvelt\Highscore;

use PDO;

final class Storage
{
    public const SCHEMA_VERSION = 3;

    /** How long an entry counts against its client's limit, and how long its client key is kept. */
    public const LIMIT_WINDOW = 3600;

    private readonly bool $sqlite;

    private bool $inTransaction = false;

    /** The write-ahead log is cut back to this size after a checkpoint. */
    private const JOURNAL_SIZE_LIMIT = 1048576;

    /** The PostgreSQL channel on which each change of the table state is announced. */
    private const CHANNEL = 'morvelt_highscore_table';

    /**
     * Nanoseconds for which a PostgreSQL worker trusts the table state it read, as long as its
     * kept connection heard of no change meanwhile. Notifications cannot arrive on a connection
     * that was lost without a word or through a pooler that drops LISTEN: after this time the
     * state is read anew all the same.
     */
    public const RECHECK_NS = 1_000_000_000;

    /**
     * @var ?array<string, string> the meta rows, read at the request's first query (null until
     *                             then), and again after the schema was made
     */
    private ?array $meta = null;

    /** Whether the kept PostgreSQL connection was opened anew in this request. */
    private bool $reopened = false;

    /**
     * @param string $identity   tells this database apart from others that this process opened
     * @param ?\Closure(): PDO $reconnect opens a kept PostgreSQL connection anew
     */
    private function __construct(
        private PDO $db,
        private readonly string $identity,
        private readonly ?\Closure $reconnect = null,
        private readonly int $recheckNs = self::RECHECK_NS
    ) {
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
     * @param int $recheckNs how long a PostgreSQL table state that heard of no change is trusted
     * @throws HostError when the SQLite folder or file cannot be made or written
     */
    public static function open(
        string $dsn,
        ?string $user = null,
        ?string $password = null,
        int $recheckNs = self::RECHECK_NS
    ): self {
        $options = [
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_ASSOC,
            PDO::ATTR_EMULATE_PREPARES => false,
            PDO::ATTR_STRINGIFY_FETCHES => false,
            PDO::ATTR_PERSISTENT => true,
        ];
        $sqlite = str_starts_with($dsn, 'sqlite:');
        if ($sqlite) {
            // Kept connections are told apart by the file's identity: a file that was removed or
            // replaced gets a connection of its own instead of one that still writes to the old one.
            $file = self::prepareFile(substr($dsn, 7));
            $options[PDO::ATTR_PERSISTENT] = $file;
            $options[PDO::ATTR_TIMEOUT] = 15; // seconds to wait for a lock
            $identity = self::identity($dsn, $user, $file);
        } else {
            // Parameters go with the query in one round trip, never into its text.
            $options[PDO::PGSQL_ATTR_DISABLE_PREPARES] = true;
            $identity = self::identity($dsn, $user, null);
        }
        $db = self::connect($dsn, $user, $password, $options, $sqlite);
        $reconnect = $sqlite ? null : fn (): PDO => self::connect($dsn, $user, $password, $options, false);
        return new self($db, $identity, $reconnect, $recheckNs);
    }

    /**
     * What tells a database apart from the others this process opened: PostgreSQL's DSN and user;
     * a SQLite file's inode (the key of its kept connection, $file) and name. The kept connection
     * holds the file open, so the inode is not given to another file while this process lives.
     */
    private static function identity(string $dsn, ?string $user, ?string $file): string
    {
        return $file === null ? 'pgsql ' . $dsn . ' ' . $user : $file . ' ' . $dsn;
    }

    /**
     * The form key that this process keeps for this database, found without opening it (a
     * request that only shows a form then needs no connection); null when none is kept, and
     * formKey() of the opened database gives it.
     */
    public static function keptFormKey(string $dsn, ?string $user = null): ?string
    {
        $file = null;
        if (str_starts_with($dsn, 'sqlite:')) {
            $stat = @stat(substr($dsn, 7));
            if ($stat === false) {
                return null;
            }
            $file = self::fileKey($stat);
        }
        $name = self::formKeyName(self::identity($dsn, $user, $file));
        return WorkerCache::get([$name])[$name] ?? null;
    }

    /** @param array<int|string, int> $stat */
    private static function fileKey(array $stat): string
    {
        return 'file-' . $stat['dev'] . '-' . $stat['ino'];
    }

    private static function formKeyName(string $identity): string
    {
        return 'form key ' . $identity;
    }

    /** Sets up a new SQLite connection; a kept one has these settings from its first request. */
    private function configure(): void
    {
        // Readers never wait for the writer; writers wait their turn instead of failing.
        // Deleted rows (the expired client keys) are overwritten, not left in free pages.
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

    /** Reads the meta rows unless they were read in this request, and makes the schema where it is missing or old. */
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

    /** Makes or converts the schema unless the meta rows just read show the current one. */
    private function ensureSchema(): void
    {
        $version = isset($this->meta['schema_version']) ? (int)$this->meta['schema_version'] : null;
        if ($version === self::SCHEMA_VERSION) {
            return;
        }
        if ($version !== null && $version !== 1 && $version !== 2) {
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
            if ($version === '1') {
                // The first schema kept each entry's client hash for ever and counted by calendar hour.
                $this->db->exec('DROP TABLE IF EXISTS hourly');
                $this->db->exec('ALTER TABLE entries DROP COLUMN client');
                $this->db->exec("INSERT INTO meta (name, value) VALUES ('table_version', '0')");
            }
            if ($version === '1' || $version === '2') {
                // The earlier schemas kept every token and the rendered table in the database;
                // each server process keeps its own now (WorkerCache).
                $this->db->exec('DROP TABLE IF EXISTS lookup');
                $this->db->exec('DROP TABLE IF EXISTS rendered');
                $this->db->exec("DELETE FROM meta WHERE name = 'lookup_tag'");
                $this->db->exec("UPDATE meta SET value = '" . self::SCHEMA_VERSION . "' WHERE name = 'schema_version'");
                return;
            }
            $this->announce(); // a new form key: every rendering kept before is another database's
            $insert = $this->db->prepare('INSERT INTO meta (name, value) VALUES (?, ?)');
            $insert->execute(['form_key', bin2hex(random_bytes(32))]);
            $insert->execute(['schema_version', (string)self::SCHEMA_VERSION]);
            $insert->execute(['table_version', '0']);
        });
        $this->readMeta();
    }

    /**
     * Reads the meta rows. A new SQLite connection is set up first: its journal_size_limit is -1
     * (a pragma that reads no table, so it takes no lock).
     * @return bool whether the database has the current schema
     */
    private function readMeta(): bool
    {
        $limit = $this->sqlite ? (int)$this->db->query('PRAGMA journal_size_limit')->fetchColumn() : null;
        if ($this->sqlite && $limit !== self::JOURNAL_SIZE_LIMIT) {
            $this->configure();
        }
        $rows = null;
        for ($attempt = 0; $rows === null; ++$attempt) {
            try {
                $rows = $this->db->query('SELECT name, value FROM meta')->fetchAll(PDO::FETCH_KEY_PAIR);
            } catch (\PDOException $e) {
                if (self::missingTable($e)) {
                    $rows = []; // a new database
                    break;
                }
                // A kept connection whose server went away meanwhile (a restart) still looks
                // alive until its first query fails; then it is opened anew, once.
                if ($this->reconnect === null || $attempt > 0) {
                    throw $e;
                }
                $this->db = ($this->reconnect)();
                $this->reopened = true;
            }
        }
        $this->meta = $rows;
        return ($rows['schema_version'] ?? null) === (string)self::SCHEMA_VERSION;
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
        $entry = function () use ($name, $score, $position, $nonce, $client, $now, $perHour): array {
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
            // Each entry is a new state of the table; what was rendered before no longer counts.
            $this->db->prepare("UPDATE meta SET value = ? WHERE name = 'table_version'")->execute([(string)$id]);
            $this->announce();
            return ['status' => 'stored', 'id' => (int)$id];
        };
        $result = $this->transaction($entry);
        if ($result['status'] === 'stored') {
            $this->meta['table_version'] = (string)$result['id'];
            if (!$this->sqlite) {
                // This process reads the state anew at its next table, without waiting to hear
                // of its own entry; the connection that listens stays known.
                $name = self::heardName($this->identity);
                $kept = WorkerCache::get([$name])[$name] ?? null;
                if ($kept !== null) {
                    WorkerCache::put([$name => explode(' ', $kept, 2)[0] . ' 0 ']);
                }
            }
        }
        return $result;
    }

    /**
     * Tells every kept PostgreSQL connection that listens that the table state changes. Sent
     * inside the transaction that changes it, so it is delivered at its commit, and only then.
     */
    private function announce(): void
    {
        if (!$this->sqlite) {
            $this->db->exec('NOTIFY ' . self::CHANNEL);
        }
    }

    private static function heardName(string $identity): string
    {
        return 'heard state ' . $identity;
    }

    /** The client keys still kept, for the tests of how long they are kept. */
    public function keptClients(): int
    {
        $this->ready();
        return (int)$this->db->query('SELECT COUNT(*) FROM recent')->fetchColumn();
    }

    /**
     * A text that changes with every entry stored, in this database and not in another: a
     * rendering of the table holds as long as this text is the same. SQLite's is read anew at
     * each call; PostgreSQL's when its kept connection heard of a change or at least every
     * $recheckNs (heardState).
     */
    public function tableState(): string
    {
        if ($this->sqlite) {
            $this->meta = null;
            $this->ready();
            return $this->stateText();
        }
        return $this->heardState();
    }

    private function stateText(): string
    {
        return hash('sha256', $this->identity . "\n" . $this->meta['form_key']) . ' ' . $this->meta['table_version'];
    }

    /**
     * The PostgreSQL table state without a round trip where possible. The kept connection
     * listens for the notification that each change sends at its commit; the state read last
     * holds while that connection (told by its server process id) heard nothing and is not
     * older than $recheckNs. Any notification waiting on the socket is taken before the state is
     * trusted or read, so none that a later change sends is lost.
     */
    private function heardState(): string
    {
        $name = self::heardName($this->identity);
        $now = hrtime(true);
        [$pid, $readAt, $state] = array_pad(explode(' ', WorkerCache::get([$name])[$name] ?? '', 3), 3, '');
        $heard = $this->drainNotifications();
        $current = $this->db->pgsqlGetPid(); // 0 once the connection is known to be lost
        $listening = $current !== 0 && (string)$current === $pid;
        if (!$heard && $listening && $state !== '' && $now - (int)$readAt < $this->recheckNs) {
            return $state;
        }
        $this->meta = null;
        $this->reopened = false;
        $this->ready(); // opens a lost connection anew
        $current = $this->db->pgsqlGetPid();
        if (!$listening || $this->reopened || (string)$current !== $pid) {
            // A connection that did not listen yet: it listens first and then reads the state,
            // so that a change committed in between is either read or heard.
            $this->db->exec('LISTEN ' . self::CHANNEL);
            $this->meta = null;
            $this->ready();
        }
        $state = $this->stateText();
        WorkerCache::put([$name => $current . ' ' . $now . ' ' . $state]);
        return $state;
    }

    /** Takes every notification waiting on the kept connection; whether there was any, or an error. */
    private function drainNotifications(): bool
    {
        $heard = false;
        try {
            while ($this->db->pgsqlGetNotify(PDO::FETCH_ASSOC, 0) !== false) {
                $heard = true;
            }
        } catch (\PDOException) {
            return true; // the connection is lost; the state is read on a new one
        }
        return $heard;
    }

    /**
     * The key that signs this database's forms. It is made with the database and never changes,
     * so the process keeps it: a request that shows a form needs no statement.
     */
    public function formKey(): string
    {
        $name = self::formKeyName($this->identity);
        $key = WorkerCache::get([$name])[$name] ?? null;
        if ($key === null) {
            $key = (string)$this->meta('form_key');
            WorkerCache::put([$name => $key]);
        }
        return $key;
    }

    /** @return list<array{id: int, name: string, score: int, position: int, created_at: int}> best first */
    public function best(int $limit): array
    {
        $this->ready();
        $q = $this->db->prepare('SELECT id, name, score, position, created_at FROM entries
            ORDER BY score DESC, id ASC LIMIT ?');
        $q->bindValue(1, $limit, PDO::PARAM_INT);
        $q->execute();
        return array_map(self::typed(...), $q->fetchAll());
    }

    /** @return ?array{id: int, name: string, score: int, position: int, created_at: int, rank: int} */
    public function entry(int $id): ?array
    {
        $this->ready();
        $q = $this->db->prepare('SELECT id, name, score, position, created_at FROM entries WHERE id = ?');
        $q->execute([$id]);
        $row = $q->fetch();
        if ($row === false) {
            return null;
        }
        $row = self::typed($row);
        // Equal points, equal place.
        $r = $this->db->prepare('SELECT COUNT(*) FROM entries WHERE score > ?');
        $r->execute([$row['score']]);
        $row['rank'] = (int)$r->fetchColumn() + 1;
        return $row;
    }

    public function count(): int
    {
        $this->ready();
        return (int)$this->db->query('SELECT COUNT(*) FROM entries')->fetchColumn();
    }

    /** @param array<string, mixed> $row */
    private static function typed(array $row): array
    {
        return ['id' => (int)$row['id'], 'name' => (string)$row['name'], 'score' => (int)$row['score'],
            'position' => (int)$row['position'], 'created_at' => (int)$row['created_at']];
    }
}
