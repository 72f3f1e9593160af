<?php

// SPDX-License-Identifier: MIT
// The deployments the README documents, each set up from a copy of highscore/ as the README says:
// nginx and Apache (proxy_fcgi) in front of PHP-FPM, on SQLite and on PostgreSQL with password
// authentication over TCP. A game's tokens are computed here, independently of the page.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use PHPUnit\Framework\TestCase;

final class DeploymentTest extends TestCase
{
    private const SALT = 'D3p!oy#9x';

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

    /** @dataProvider deployments */
    public function testTheDeploymentServesTheWholeFlow(string $server, string $database): void
    {
        $d = new Deployment($server, $database, self::SALT);
        $answers = [];
        try {
            $table = self::request($d, 'GET', '/morvelt/index.php');
            self::assertSame(200, $table['status'], $d->errorLog());
            self::assertStringContainsString('<h1>Online Highscore</h1>', $table['body']);
            self::assertStringContainsString("default-src 'none'", $table['headers']['content-security-policy'] ?? '');
            self::assertArrayNotHasKey('x-powered-by', $table['headers']);
            self::assertSame(
                $table['body'],
                self::request($d, 'GET', '/morvelt/')['body'],
                'the folder address shows the table'
            );
            $css = self::request($d, 'GET', '/morvelt/style.css');
            self::assertSame(200, $css['status']);
            self::assertStringStartsWith('text/css', $css['headers']['content-type'] ?? '');

            // The game's address for 18 points (three foods at level 6) at 13 of 540 cells.
            $submission = '/morvelt/index.php?mod=add&punkte=' . md5(self::SALT . '18')
                . '&prozent=' . md5(self::SALT . '2.41');
            $form = self::request($d, 'GET', $submission);
            self::assertSame(200, $form['status'], $d->errorLog());
            self::assertStringContainsString('<dd>18</dd>', $form['body']);
            self::assertStringContainsString('<dd>2,41</dd>', $form['body']);
            $token = PageServer::formToken($form['body']);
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
            $again = self::request($d, 'POST', '/morvelt/index.php', ['formular' => $token, 'name' => 'Hostin Ä']);
            self::assertSame(409, $again['status']);
            $answers[] = "$server/$database: table 200, form 200, entry 303, marked row shown, second post 409";

            // Racing sends of one form, and a post of another site.
            self::assertSame(array_fill(0, 5, [303, 409]), RacingPosts::run($d->port, $submission, 5), $d->errorLog());
            $foreign = self::request(
                $d,
                'POST',
                '/morvelt/index.php',
                ['formular' => PageServer::formToken(self::request($d, 'GET', $submission)['body']), 'name' => 'Fremd'],
                "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n"
            );
            self::assertSame(403, $foreign['status']);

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
            } else {
                // The kept connections come back by themselves after PostgreSQL was restarted, and
                // the table of every worker (sixteen requests at once keep both busy) ends in
                // showing an entry stored after it.
                $tables = fn (): array => RacingPosts::exchange('127.0.0.1', $d->port, array_fill(
                    0,
                    16,
                    "GET /morvelt/index.php HTTP/1.0\r\nHost: 127.0.0.1:{$d->port}\r\n\r\n"
                ));
                $tables();
                $tables();
                $d->restartPostgres();
                self::assertSame(200, self::request($d, 'GET', '/morvelt/index.php')['status'], $d->errorLog());
                self::assertSame(200, self::request($d, 'GET', '/morvelt/index.php')['status'], $d->errorLog());
                $token = PageServer::formToken(self::request($d, 'GET', $submission)['body']);
                $sent = self::request($d, 'POST', '/morvelt/index.php', ['formular' => $token, 'name' => 'Neustart']);
                self::assertSame(303, $sent['status'], $d->errorLog());
                for ($round = 0; $round < 5; ++$round) {
                    $deadline = hrtime(true) + 20_000_000_000;
                    while (count(array_filter($tables(), fn (string $a): bool => str_contains($a, 'Neustart'))) < 16) {
                        self::assertLessThan($deadline, hrtime(true), 'a worker\'s table does not show the entry');
                        usleep(1000);
                    }
                }
                $answers[] = "$server/$database: PostgreSQL restarted, tables 200, the next entry in every table";
            }
            self::assertStringNotContainsString('morvelt highscore:', $d->errorLog());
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
