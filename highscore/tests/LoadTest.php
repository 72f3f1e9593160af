<?php

// SPDX-License-Identifier: MIT
// 1,000 entries by several concurrent clients against the built-in server with several workers:
// afterwards exactly 1,000 rows, none lost, none doubled, no error answers.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Storage;
use PHPUnit\Framework\TestCase;

final class LoadTest extends TestCase
{
    private const SALT = 'L0ad#Test';
    private const CLIENTS = 8;
    private const WORKERS = 4;
    private const ENTRIES = 1000;

    public function testConcurrentEntriesAreAllStoredOnce(): void
    {
        $dir = new TempDir();
        $server = new PageServer($dir->settings(self::SALT, ['entries_per_hour' => self::ENTRIES]), self::WORKERS);
        try {
            $address = '/morvelt/index.php?mod=add&punkte=' . md5(self::SALT . '42')
                . '&prozent=' . md5(self::SALT . '3.15');
            $started = microtime(true);
            $clients = [];
            for ($c = 0; $c < self::CLIENTS; ++$c) {
                $clients[] = proc_open(['php', __DIR__ . '/Support/load-client.php', (string)$server->port,
                    (string)(self::ENTRIES / self::CLIENTS), (string)$c, $address], [1 => ['pipe', 'w']], $pipes[$c]);
            }
            $answers = [];
            foreach ($clients as $c => $process) {
                $answers = array_merge($answers, array_filter(explode("\n", stream_get_contents($pipes[$c][1]))));
                fclose($pipes[$c][1]);
                self::assertSame(0, proc_close($process));
            }
            $seconds = microtime(true) - $started;
            fwrite(STDERR, sprintf(
                "\nload test: %d entries by %d clients on %d workers in %.1f s (%.0f entries/s)\n",
                self::ENTRIES,
                self::CLIENTS,
                self::WORKERS,
                $seconds,
                self::ENTRIES / $seconds
            ));

            self::assertSame(array_fill(0, self::ENTRIES, '200 303'), $answers);
            $db = new \PDO('sqlite:' . $dir->path . '/highscore.sqlite');
            self::assertSame(self::ENTRIES, (int)$db->query('SELECT COUNT(*) FROM entries')->fetchColumn());
            self::assertSame(self::ENTRIES, (int)$db->query('SELECT COUNT(DISTINCT name) FROM entries')->fetchColumn());
            self::assertSame(
                0,
                (int)$db->query("SELECT COUNT(*) FROM entries WHERE score <> 42 OR position <> 17")->fetchColumn()
            );
            self::assertSame(self::ENTRIES, Storage::open('sqlite:' . $dir->path . '/highscore.sqlite')->count());
        } finally {
            $server->stop();
            $dir->remove();
        }
    }
}
