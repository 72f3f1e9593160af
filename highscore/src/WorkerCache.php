<?php

// SPDX-License-Identifier: MIT
// What a server process keeps from one request to the next: the parsed settings, the tokens of
// every game, the form key and the rendered table. PHP forgets its variables after each request;
// a kept connection to an in-memory SQLite database is the one store that lasts as long as the
// process and belongs to it alone (no other process, pool or user can read it, and nothing of it
// reaches the disk).
declare(strict_types=1);

namespace Morvelt\Highscore;

use PDO;

final class WorkerCache
{
    /** Names the process's in-memory database among its kept connections. */
    private const CONNECTION = 'morvelt-highscore-worker-cache';

    /** The statement that reads one value, prepared once in each request. */
    private static ?\PDOStatement $read = null;

    private static function db(): PDO
    {
        return new PDO('sqlite::memory:', null, null, [
            PDO::ATTR_PERSISTENT => self::CONNECTION,
            PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ATTR_STRINGIFY_FETCHES => false,
        ]);
    }

    /**
     * The values kept under these keys; a key with nothing kept is missing from the answer.
     * @param list<string> $keys
     * @return array<string, string>
     */
    public static function get(array $keys): array
    {
        // Preparing costs several times what a run of the statement costs, so one statement of
        // one key serves every key of the request.
        try {
            $read = self::$read ??= self::db()->prepare('SELECT v FROM kept WHERE k = ?');
        } catch (\PDOException $e) {
            if (!str_contains($e->getMessage(), 'no such table')) {
                throw $e;
            }
            return []; // nothing kept yet: the table is made at the first put
        }
        $found = [];
        foreach ($keys as $key) {
            $read->execute([$key]);
            $value = $read->fetchColumn();
            $read->closeCursor();
            if ($value !== false) {
                $found[$key] = (string)$value;
            }
        }
        return $found;
    }

    /**
     * Keeps these values, in place of what their keys held; first removes every key that
     * begins with $dropPrefix (the values that the new ones make useless).
     * @param array<string, string> $values
     */
    public static function put(array $values, ?string $dropPrefix = null): void
    {
        $db = self::db();
        $db->exec('PRAGMA temp_store = MEMORY'); // no temporary file either
        $db->exec('CREATE TABLE IF NOT EXISTS kept (k TEXT PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID');
        $db->beginTransaction();
        try {
            if ($dropPrefix !== null) {
                $db->prepare('DELETE FROM kept WHERE substr(k, 1, ?) = ?')->execute([strlen($dropPrefix), $dropPrefix]);
            }
            $insert = $db->prepare('INSERT OR REPLACE INTO kept (k, v) VALUES (?, ?)');
            foreach ($values as $key => $value) {
                $insert->bindValue(1, (string)$key);
                $insert->bindValue(2, $value, PDO::PARAM_LOB);
                $insert->execute();
            }
            $db->commit();
        } catch (\Throwable $e) {
            $db->rollBack();
            throw $e;
        }
    }

    /** Forgets everything this process kept (for the tests: a new process, as it were). */
    public static function clear(): void
    {
        self::$read = null;
        self::db()->exec('DROP TABLE IF EXISTS kept');
    }
}
