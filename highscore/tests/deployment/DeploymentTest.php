<?php

// SPDX-License-Identifier: MIT
// The deployments that docs/highscore.md documents, each set up from a copy of highscore/ as the
// docs say: nginx and Apache (proxy_fcgi) in front of PHP-FPM, with HTTPS and the cache of the
// plain table, on SQLite and on PostgreSQL with password authentication over TCP. A game's tokens
// are computed here, independently of the page.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use PHPUnit\Framework\TestCase;

final class DeploymentTest extends TestCase
{
    private const SALT = 'D3p!oy#9x';

    /**
     * A change shows in the plain table within a second plus the cache's lifetime; the caches
     * count whole seconds, which may add one more.
     */
    private const FRESH_WITHIN_NS = 3_000_000_000;

    /** @return array<string, array{string, string}> */
    public static function deployments(): array
    {
        return [
            'nginx, SQLite' => ['nginx', 'sqlite'],
            'nginx, PostgreSQL' => ['nginx', 'pgsql'],
            'Apache, SQLite' => ['apache', 'sqlite'],
            'Apache, PostgreSQL' => ['apache', 'pgsql'],
        ];
    }

    /** @return array{status: int, headers: array<string, string>, body: string} */
    private static function request(
        Deployment $d,
        string $method,
        string $path,
        ?array $form = null,
        string $headers = ''
    ): array {
        $answer = PageServer::fetch($d->url($path), $method, $form, $headers);
        self::assertNotNull($answer, "no answer to $method $path");
        return $answer;
    }

    /** Whether the web server's cache answered (nginx's X-Cache-Status, Apache's X-Cache). */
    private static function fromCache(array $answer): bool
    {
        return ($answer['headers']['x-cache-status'] ?? '') === 'HIT'
            || str_starts_with($answer['headers']['x-cache'] ?? '', 'HIT');
    }

    /**
     * Asks for the plain table until $shows holds for it; answers how long after $since the
     * request began that first showed it.
     * @param \Closure(string): bool $shows
     */
    private static function freshAfter(Deployment $d, int $since, \Closure $shows): int
    {
        $deadline = $since + 20_000_000_000;
        do {
            $asked = hrtime(true);
            $body = self::request($d, 'GET', '/morvelt/index.php')['body'];
            self::assertLessThan($deadline, $asked, 'the plain table never shows the change');
            if (!$shows($body)) {
                usleep(20000);
            }
        } while (!$shows($body));
        return $asked - $since;
    }

    private static function submission(): string
    {
        // The game's address for 18 points (three foods at level 6) at 13 of 540 cells.
        return '/morvelt/index.php?mod=add&punkte=' . md5(self::SALT . '18') . '&prozent=' . md5(self::SALT . '2.41');
    }

    /** @return array{status: int, headers: array<string, string>, body: string} the answer to the post */
    private static function enter(Deployment $d, string $name): array
    {
        $form = self::request($d, 'GET', self::submission());
        return self::request($d, 'POST', '/morvelt/index.php', ['formular' => PageServer::formToken($form['body']),
            'name' => $name]);
    }

    /** @dataProvider deployments */
    public function testTheDeploymentServesTheWholeFlow(string $server, string $database): void
    {
        $d = new Deployment($server, $database, self::SALT);
        $answers = [];
        try {
            // The game's http address is sent on to https, query and all.
            foreach (['/morvelt/index.php', self::submission()] as $path) {
                $moved = PageServer::fetch($d->httpUrl($path), 'GET');
                self::assertSame([301, $d->url($path)], [$moved['status'], $moved['headers']['location'] ?? '']);
            }
            $table = self::request($d, 'GET', '/morvelt/index.php');
            self::assertSame(200, $table['status'], $d->errorLog());
            self::assertStringContainsString('<h1>Online Highscore</h1>', $table['body']);
            self::assertStringContainsString("default-src 'none'", $table['headers']['content-security-policy'] ?? '');
            self::assertSame('max-age=31536000', $table['headers']['strict-transport-security'] ?? '');
            self::assertSame($server === 'nginx' ? 'nginx' : 'Apache', $table['headers']['server'] ?? '');
            self::assertArrayNotHasKey('x-powered-by', $table['headers']);
            self::assertSame(
                $table['body'],
                self::request($d, 'GET', '/morvelt/')['body'],
                'the folder address shows the table'
            );
            $css = self::request($d, 'GET', '/morvelt/style.css');
            self::assertSame(200, $css['status']);
            self::assertStringStartsWith('text/css', $css['headers']['content-type'] ?? '');
            self::assertSame(204, self::request($d, 'GET', '/favicon.ico')['status']);
            $answers[] = "$server/$database: http 301 to https, table 200 with HSTS, favicon 204";

            $form = self::request($d, 'GET', self::submission());
            self::assertSame(200, $form['status'], $d->errorLog());
            self::assertStringContainsString('<dd>18</dd>', $form['body']);
            self::assertStringContainsString('<dd>2,41</dd>', $form['body']);
            // Each visit of the address gets a form token of its own, past the cache.
            $token = PageServer::formToken($form['body']);
            $again = self::request($d, 'GET', self::submission());
            self::assertNotSame($token, PageServer::formToken($again['body']));
            foreach ([$form, $again] as $answer) {
                self::assertSame('no-store', $answer['headers']['cache-control'] ?? '');
                self::assertFalse(self::fromCache($answer));
            }
            $sent = self::request($d, 'POST', '/morvelt/index.php', ['formular' => $token, 'name' => 'Hostin Ä']);
            self::assertSame(303, $sent['status'], $d->errorLog());
            self::assertMatchesRegularExpression(
                '/^index\.php\?neu=(\d+)#eintrag-\1$/',
                $sent['headers']['location'] ?? ''
            );
            $marked = self::request($d, 'GET', '/morvelt/' . strstr($sent['headers']['location'], '#', true));
            self::assertMatchesRegularExpression(
                '#<tr class="neu" id="eintrag-\d+"><td class="zahl">1</td><td><bdi>Hostin Ä</bdi></td>'
                    . '<td class="zahl">18</td><td class="zahl">2,41</td>#',
                $marked['body']
            );
            self::assertSame('no-store', $marked['headers']['cache-control'] ?? '');
            $twice = self::request($d, 'POST', '/morvelt/index.php', ['formular' => $token, 'name' => 'Hostin Ä']);
            self::assertSame(409, $twice['status']);
            $answers[] = "$server/$database: two forms, two tokens, no-store; entry 303, marked row, second post 409";

            // Racing sends of one form, and posts of other sites: another host, the same host over http.
            self::assertSame(
                array_fill(0, 5, [303, 409]),
                RacingPosts::run($d->port, self::submission(), 5, true),
                $d->errorLog()
            );
            foreach (
                ["Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n",
                "Origin: http://127.0.0.1:{$d->port}\r\n"] as $origin
            ) {
                $foreign = self::request(
                    $d,
                    'POST',
                    '/morvelt/index.php',
                    ['formular' => PageServer::formToken(self::request($d, 'GET', self::submission())['body']),
                        'name' => 'Fremd'],
                    $origin
                );
                self::assertSame(403, $foreign['status'], $origin);
            }

            // The data, the code and the settings lie outside the web root; nothing of them is served.
            foreach (
                ['/highscore.sqlite', '/morvelt/highscore.sqlite', '/../var/lib/morvelt-highscore/highscore.sqlite',
                '/src/Storage.php', '/settings.example.ini', '/morvelt/index.php/x', '/morvelt/x.php',
                '/index.php'] as $path
            ) {
                $status = self::request($d, 'GET', $path)['status'];
                self::assertContains($status, [400, 403, 404], "$path answered $status");
                $answers[] = "$server/$database: GET $path $status";
            }
            $count = $database === 'sqlite'
                ? (int)(new \PDO($d->dsn()))->query('SELECT COUNT(*) FROM entries')->fetchColumn()
                : (int)$d->postgres()->query('SELECT COUNT(*) FROM entries')->fetchColumn();
            self::assertSame(6, $count);
            if ($database === 'sqlite') {
                $file = $d->dataDir . '/highscore.sqlite';
                self::assertSame(0600, fileperms($file) & 0777);
                self::assertSame($d->user, posix_getpwuid(fileowner($file))['name']);
            }

            // The cache: the plain table comes from it, answers 304 to its ETag, and shows an
            // entry and a removal within a second plus its lifetime.
            $deadline = hrtime(true) + 20_000_000_000;
            do {
                $cached = self::request($d, 'GET', '/morvelt/index.php');
                self::assertLessThan($deadline, hrtime(true), 'the cache never answers');
            } while (!self::fromCache($cached));
            self::assertSame('max-age=0, s-maxage=1', $cached['headers']['cache-control'] ?? '');
            $tag = $cached['headers']['etag'] ?? '';
            $unchanged = self::request($d, 'GET', '/morvelt/index.php', null, "If-None-Match: $tag\r\n");
            self::assertSame(304, $unchanged['status']);
            $stored = hrtime(true);
            self::assertSame(303, self::enter($d, 'Frisch')['status']);
            $shown = self::freshAfter($d, $stored, fn (string $body): bool => str_contains($body, '<bdi>Frisch</bdi>'));
            self::assertLessThan(self::FRESH_WITHIN_NS, $shown);
            [$status, $listed] = $d->tool('entries', 'list', '--name', 'frisch');
            self::assertSame(0, $status, $listed);
            $entry = '/^ *(\d+)  \S+ \S+    18 points   13 cells \(2,41 %\)  Frisch$/m';
            self::assertSame(1, preg_match($entry, $listed, $m));
            self::request($d, 'GET', '/morvelt/index.php'); // the table with the entry, in the cache
            $removedAt = hrtime(true);
            self::assertSame(0, $d->tool('entries', 'remove', $m[1])[0]);
            $gone = self::freshAfter($d, $removedAt, fn (string $body): bool => !str_contains($body, 'Frisch'));
            self::assertLessThan(self::FRESH_WITHIN_NS, $gone);
            $answers[] = sprintf(
                '%s/%s: table from the cache, 304; entry shown after %.2f s, removal after %.2f s',
                $server,
                $database,
                $shown / 1e9,
                $gone / 1e9
            );

            // A banned text keeps a name out.
            self::assertSame(0, $d->tool('entries', 'ban', 'grob')[0]);
            $refused = self::enter($d, 'Ganz GROB');
            self::assertSame(422, $refused['status']);
            self::assertStringContainsString('Diesen Namen nimmt die Highscore nicht an.', $refused['body']);

            $status = self::request($d, 'GET', '/morvelt/index.php?mod=status');
            self::assertSame(
                [200, "Die Highscore ist erreichbar.\n", 'no-store'],
                [$status['status'], $status['body'], $status['headers']['cache-control'] ?? '']
            );
            self::assertStringNotContainsString('morvelt highscore:', $d->errorLog());
            self::assertStringNotContainsString('favicon', $d->errorLog());
            if ($database === 'pgsql') {
                $d->pausePostgres(true);
                $down = self::request($d, 'GET', '/morvelt/index.php?mod=status');
                self::assertSame(
                    [503, "Die Highscore erreicht ihre Datenbank nicht.\n"],
                    [$down['status'], $down['body']]
                );
                $d->pausePostgres(false);
                self::assertSame(200, self::request($d, 'GET', '/morvelt/index.php?mod=status')['status']);
                // The kept connections come back by themselves after PostgreSQL was restarted, and
                // the table of every worker (sixteen requests at once keep both busy) ends in
                // showing an entry stored after it.
                $tables = fn (): array => RacingPosts::exchange('127.0.0.1', $d->port, array_fill(
                    0,
                    16,
                    "GET /morvelt/index.php HTTP/1.0\r\nHost: 127.0.0.1:{$d->port}\r\n\r\n"
                ), true);
                $tables();
                $d->restartPostgres();
                self::assertSame(200, self::request($d, 'GET', '/morvelt/index.php?neu=1')['status'], $d->errorLog());
                self::assertSame(303, self::enter($d, 'Neustart')['status'], $d->errorLog());
                $deadline = hrtime(true) + 20_000_000_000;
                while (count(array_filter($tables(), fn (string $a): bool => str_contains($a, 'Neustart'))) < 16) {
                    self::assertLessThan($deadline, hrtime(true), 'a worker\'s table does not show the entry');
                    usleep(1000);
                }
                $answers[] = "$server/$database: status 503 while PostgreSQL is down; "
                    . 'restarted, the next entry in every table';
            }
            $answers[] = "$server/$database: bin/entries list, remove and ban; status 200";
        } finally {
            $d->stop();
        }
        $file = getenv('MORVELT_HS_ANSWERS');
        if ($file !== false && $file !== '') {
            file_put_contents($file, implode("\n", $answers) . "\n", FILE_APPEND);
        }
    }

    /** @dataProvider deployments */
    public function testAMissingDataFolderIsNamedInTheServersLog(string $server, string $database): void
    {
        if ($database !== 'sqlite') {
            self::assertSame('pgsql', $database); // the data folder is SQLite's only
            return;
        }
        $d = new Deployment($server, $database, self::SALT);
        try {
            rmdir($d->dataDir);
            $answer = self::request($d, 'GET', '/morvelt/index.php');
            self::assertSame(500, $answer['status']);
            self::assertStringContainsString(
                'sie kann ihre Einstellungen oder ihre Datenbank nicht öffnen',
                $answer['body']
            );
            $expected = posix_geteuid() === 0
                ? "cannot create the database folder {$d->dataDir} (Permission denied) as user www-data"
                : 'cannot create the database folder';
            self::assertStringContainsString($expected, $d->errorLog());
        } finally {
            $d->stop();
        }
    }
}
