<?php

// SPDX-License-Identifier: MIT
// The page through real HTTP requests to PHP's built-in server: the entry flow and a table of
// bad inputs, each with its answer and the table unchanged afterwards.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Storage;
use PHPUnit\Framework\TestCase;

final class HttpTest extends TestCase
{
    private const SALT = 'q7#Lp2!xZ';

    private static TempDir $dir;
    private static PageServer $server;

    public static function setUpBeforeClass(): void
    {
        self::$dir = new TempDir();
        self::$server = new PageServer(self::$dir->settings(self::SALT, ['entries_per_hour' => 1000]));
        self::storage()->ban('verboten');
    }

    public static function tearDownAfterClass(): void
    {
        self::$server->stop();
        self::$dir->remove();
    }

    private static function token(string $text): string
    {
        return md5(self::SALT . $text);
    }

    /** The address the game hands over: 18 points (three foods at level 6), 13 of 540 cells. */
    private static function submission(): string
    {
        return '/morvelt/index.php?mod=add&punkte=' . self::token('18') . '&prozent=' . self::token('2.41');
    }

    private static function storage(): Storage
    {
        return Storage::open('sqlite:' . self::$dir->path . '/highscore.sqlite');
    }

    private static function table(): string
    {
        $answer = self::$server->request('GET', '/morvelt/index.php');
        self::assertSame(200, $answer['status']);
        return $answer['body'];
    }

    /** @return array{status: int, headers: array<string, string>, body: string} */
    private static function enter(string $name): array
    {
        $form = self::$server->request('GET', self::submission());
        self::assertSame(200, $form['status']);
        return self::$server->request(
            'POST',
            '/morvelt/index.php',
            ['formular' => PageServer::formToken($form['body']), 'name' => $name]
        );
    }

    private static function record(string $case, array $answer): void
    {
        // When MORVELT_HS_ANSWERS names a file, each case's status and message go there, one line a case.
        $file = getenv('MORVELT_HS_ANSWERS');
        if ($file !== false && $file !== '') {
            preg_match('#<p class="(?:fehler|hinweis)"[^>]*>([^<]*)</p>#', $answer['body'], $m);
            file_put_contents($file, sprintf(
                "%s | %d | %s\n",
                $case,
                $answer['status'],
                html_entity_decode($m[1] ?? ($answer['headers']['location'] ?? ''))
            ), FILE_APPEND);
        }
    }

    public function testTheGamesAddressLeadsToAnEntryInTheTable(): void
    {
        $form = self::$server->request('GET', self::submission());
        self::assertSame(200, $form['status']);
        self::assertStringContainsString('<dd>18</dd>', $form['body']);
        self::assertStringContainsString('<dd>2,41</dd>', $form['body']);
        $expected = ['content-security-policy' => "default-src 'none'", 'x-content-type-options' => 'nosniff'];
        foreach ($expected as $h => $v) {
            self::assertStringContainsString($v, $form['headers'][$h] ?? '');
        }
        self::assertArrayNotHasKey('x-powered-by', $form['headers']);

        $token = PageServer::formToken($form['body']);
        // The plain table, kept until the next entry.
        self::assertStringNotContainsString('<bdi>Grete</bdi>', self::table());
        $sent = self::$server->request('POST', '/morvelt/index.php', ['formular' => $token, 'name' => '  Grete  ']);
        self::assertSame(303, $sent['status']);
        self::assertMatchesRegularExpression('/^index\.php\?neu=(\d+)#eintrag-\1$/', $sent['headers']['location']);
        $marked = self::$server->request('GET', '/morvelt/' . strstr($sent['headers']['location'], '#', true));
        self::assertMatchesRegularExpression(
            '#<tr class="neu" id="eintrag-\d+"><td class="zahl">\d+</td><td><bdi>Grete</bdi></td>'
                . '<td class="zahl">18</td><td class="zahl">2,41</td>#',
            $marked['body']
        );
        self::assertStringContainsString(
            '<td><bdi>Grete</bdi></td><td class="zahl">18</td><td class="zahl">2,41</td>',
            self::table()
        );

        // Sending the same form again, as reload or back and send do, stores nothing more.
        $count = self::storage()->count();
        $again = self::$server->request('POST', '/morvelt/index.php', ['formular' => $token, 'name' => 'Grete']);
        self::assertSame(409, $again['status']);
        self::assertStringContainsString('Dieses Ergebnis ist schon eingetragen.', $again['body']);
        self::record('the same form sent again', $again);
        self::assertSame($count, self::storage()->count());

        // A second visit of the same address offers a fresh form: another game with the same result.
        $second = self::$server->request('GET', self::submission());
        self::assertNotSame($token, PageServer::formToken($second['body']));
        self::assertSame(303, self::$server->request(
            'POST',
            '/morvelt/index.php',
            ['formular' => PageServer::formToken($second['body']), 'name' => 'Grete']
        )['status']);
        self::assertSame($count + 1, self::storage()->count());
    }

    /** @return array<string, array{string, string, int, string}> method, path and query, status, message */
    public static function badAddresses(): array
    {
        $s = self::token('18');
        $p = self::token('2.41');
        $base = '/morvelt/index.php?';
        $twice = 'mehrfach oder in falscher Form';
        $invalid = 'Die Adresse ist ungültig';
        return [
            'no tokens' => ['GET', $base . 'mod=add', 400, 'Die Adresse ist unvollständig'],
            'percent missing' => ['GET', $base . "mod=add&punkte=$s", 400, 'Die Adresse ist unvollständig'],
            'points missing' => ['GET', $base . "mod=add&prozent=$p", 400, 'Die Adresse ist unvollständig'],
            'points repeated' => ['GET', $base . "mod=add&punkte=$s&punkte=$s&prozent=$p", 400, $twice],
            'mod repeated' => ['GET', $base . "mod=add&mod=add&punkte=$s&prozent=$p", 400, $twice],
            'points as array' => ['GET', $base . "mod=add&punkte[]=$s&prozent=$p", 400, $twice],
            'percent as encoded array' => ['GET', $base . "mod=add&punkte=$s&prozent%5B0%5D=$p", 400, $twice],
            'empty points' => ['GET', $base . "mod=add&punkte=&prozent=$p", 400, $invalid],
            'points one digit short' => [
                'GET', $base . 'mod=add&punkte=' . substr($s, 1) . "&prozent=$p", 400, $invalid,
            ],
            'percent one digit long' => ['GET', $base . "mod=add&punkte=$s&prozent={$p}0", 400, $invalid],
            'upper-case digits' => ['GET', $base . 'mod=add&punkte=' . strtoupper($s) . "&prozent=$p", 400, $invalid],
            'non-hex digit' => ['GET', $base . 'mod=add&punkte=' . substr($s, 0, 31) . "g&prozent=$p", 400, $invalid],
            'NUL byte' => ['GET', $base . 'mod=add&punkte=' . substr($s, 0, 31) . "%00&prozent=$p", 400, $invalid],
            'query of 64 KB' => [
                'GET', $base . "mod=add&punkte=$s&prozent=$p&x=<64 KB>", 414, 'Die Adresse ist zu lang.',
            ],
            // PHP's built-in server closes the connection itself on a request line above 80 KB.
            'query of 100 KB' => ['GET', $base . "mod=add&punkte=$s&prozent=$p&x=<100 KB>", 0, ''],
            'tokens of another salt' => [
                'GET',
                $base . 'mod=add&punkte=' . md5('otherSALT18') . '&prozent=' . md5('otherSALT2.41'),
                404,
                'kein Spielergebnis',
            ],
            'percent token matches nothing' => [
                'GET', $base . "mod=add&punkte=$s&prozent=" . str_repeat('0', 32), 404, 'kein Spielergebnis',
            ],
            'tokens swapped' => ['GET', $base . "mod=add&punkte=$p&prozent=$s", 404, 'kein Spielergebnis'],
            'no game gives 100 points at 2.04 %' => [
                'GET',
                $base . 'mod=add&punkte=' . self::token('100') . '&prozent=' . self::token('2.04'),
                422,
                'nicht aus einem Spiel',
            ],
            'no game gives 1 point at 100 %' => [
                'GET',
                $base . 'mod=add&punkte=' . self::token('1') . '&prozent=' . self::token('100'),
                422,
                'nicht aus einem Spiel',
            ],
            'unknown mod' => ['GET', $base . "mod=delete&punkte=$s&prozent=$p", 404, 'Diese Seite gibt es nicht.'],
            'method DELETE' => ['DELETE', $base, 405, 'nicht angenommen'],
            'a path after index.php' => ['GET', '/morvelt/index.php/x', 404, 'Diese Seite gibt es nicht.'],
        ];
    }

    /** @dataProvider badAddresses */
    public function testBadAddressesAreRefusedAndStoreNothing(
        string $method,
        string $path,
        int $status,
        string $message
    ): void {
        $path = preg_replace_callback('/<(\d+) KB>/', fn ($m) => str_repeat('a', (int)$m[1] * 1024), $path);
        $before = self::table();
        $answer = $status === 0
            ? self::$server->request($method, $path, null, true)
            : self::$server->request($method, $path);
        self::record($this->dataName(), $answer);
        self::assertSame($status, $answer['status']);
        if ($status !== 0) {
            self::assertStringContainsString($message, html_entity_decode($answer['body']));
            self::assertStringNotContainsString('Stack trace', $answer['body']);
            self::assertSame('nosniff', $answer['headers']['x-content-type-options'] ?? '');
        }
        self::assertSame($before, self::table());
    }

    /** @return array<string, array{string}> */
    public static function namesShownAsTyped(): array
    {
        return [
            'markup' => ['<b onclick=x()>F</b>'],
            'quotes' => ['O\'Brien "Ace"'],
            'SQL' => ["x');DROP TABLE e;--"],
            'emoji' => ['Schlange 🐍🐍'],
            'right-to-left' => ['שלום עולם'],
            'ampersand entity' => ['&amp; &lt;'],
            'exactly 20 characters' => ['ÄÖÜäöüßÄÖÜäöüßÄÖÜäöü'],
            'Vietnamese, two marks on a letter' => ["Vie\u{0323}\u{0302}t"],
            'visible letter beside a zero-width space' => ["A\u{200B}B"],
        ];
    }

    /** @dataProvider namesShownAsTyped */
    public function testNamesAreStoredAndShownAsTyped(string $name): void
    {
        $count = self::storage()->count();
        $answer = self::enter($name);
        self::record('name: ' . $this->dataName(), $answer);
        self::assertSame(303, $answer['status']);
        $page = self::$server->request('GET', '/morvelt/' . strstr($answer['headers']['location'], '#', true))['body'];
        self::assertStringContainsString('<bdi>' . htmlspecialchars($name, ENT_QUOTES | ENT_HTML5) . '</bdi>', $page);
        self::assertSame($count + 1, self::storage()->count());
    }

    /** @return array<string, array{string|array<string, mixed>, int, string}> form, status, message */
    public static function badForms(): array
    {
        return [
            'empty name' => [['name' => ''], 422, 'Bitte gib einen Namen ein.'],
            'only spaces' => [['name' => "  \u{00A0} "], 422, 'Bitte gib einen Namen ein.'],
            'no name field' => [[], 422, 'Bitte gib einen Namen ein.'],
            'name of 1000 bytes' => [['name' => str_repeat('ä', 500)], 422, 'Der Name enthält ungültige Zeichen.'],
            '21 characters' => [['name' => str_repeat('x', 21)], 422, 'höchstens 20 Zeichen'],
            '21 emoji' => [['name' => str_repeat('🐍', 21)], 422, 'höchstens 20 Zeichen'],
            'tab inside' => [['name' => "a\tb"], 422, 'keine Steuerzeichen'],
            'line break inside' => [['name' => "a\nb"], 422, 'keine Steuerzeichen'],
            'escape character' => [['name' => "a\x1b[31mb"], 422, 'keine Steuerzeichen'],
            'right-to-left override' => [['name' => "abc\u{202E}def"], 422, 'keine Steuerzeichen'],
            'zero-width space alone' => [['name' => "\u{200B}"], 422, 'mindestens ein sichtbares Zeichen'],
            'Hangul filler alone' => [['name' => "\u{3164}"], 422, 'mindestens ein sichtbares Zeichen'],
            'blank Braille pattern alone' => [['name' => "\u{2800}"], 422, 'mindestens ein sichtbares Zeichen'],
            'soft hyphen alone' => [['name' => "\u{00AD}"], 422, 'mindestens ein sichtbares Zeichen'],
            'byte order mark alone' => [['name' => "\u{FEFF}"], 422, 'mindestens ein sichtbares Zeichen'],
            'invisible characters together' => [
                ['name' => "\u{200B}\u{3164}\u{2800}\u{00AD}\u{FEFF}"], 422, 'mindestens ein sichtbares Zeichen',
            ],
            '19 combining accents on one letter' => [
                ['name' => 'a' . str_repeat("\u{0301}", 19)], 422, 'zu viele Akzente',
            ],
            'five combining accents on one letter' => [
                ['name' => 'Zoe' . str_repeat("\u{0308}", 5)], 422, 'zu viele Akzente',
            ],
            'invalid UTF-8' => [['name' => "ab\xC3("], 422, 'ungültige Zeichen'],
            'name as array' => [['name' => ['a', 'b']], 422, 'ungültige Zeichen'],
            'form without token' => [['formular' => null, 'name' => 'Mia'], 400, 'Das Formular ist ungültig.'],
            'form token as array' => [['formular' => ['x'], 'name' => 'Mia'], 400, 'Das Formular ist ungültig.'],
            'forged token, points raised' => [
                ['formular' => 'raise', 'name' => 'Mia'], 400, 'Das Formular ist ungültig.',
            ],
            'empty body' => ['', 400, 'Das Formular ist ungültig.'],
            'a banned text in another case' => [
                ['name' => 'Ganz VERBOTEN'],
                422,
                'Diesen Namen nimmt die Highscore nicht an. Bitte wähle einen anderen.',
            ],
        ];
    }

    /**
     * @dataProvider badForms
     * @param string|array<string, mixed> $fields
     */
    public function testBadFormsStoreNothing(string|array $fields, int $status, string $message): void
    {
        $form = self::$server->request('GET', self::submission());
        $token = PageServer::formToken($form['body']);
        if (is_array($fields)) {
            if (!array_key_exists('formular', $fields)) {
                $fields = ['formular' => $token] + $fields;
            } elseif ($fields['formular'] === 'raise') {
                $fields['formular'] = preg_replace('/^v1\.18\./', 'v1.54.', $token);
            } elseif ($fields['formular'] === null) {
                unset($fields['formular']);
            }
        }
        $before = self::table();
        $answer = self::$server->request('POST', '/morvelt/index.php', $fields);
        self::record('form: ' . $this->dataName(), $answer);
        self::assertSame($status, $answer['status']);
        self::assertStringContainsString($message, html_entity_decode($answer['body']));
        self::assertSame($before, self::table());
        if ($status === 422) {
            // The form comes back with the same token and the focus in the name field, so the
            // player can correct the name at once.
            self::assertSame($token, PageServer::formToken($answer['body']));
            self::assertMatchesRegularExpression('/<input type="text" id="name"[^>]* autofocus>/', $answer['body']);
        }
    }

    public function testTheHourlyLimitCountsTheLastSixtyMinutes(): void
    {
        $dir = new TempDir();
        // The page's clock is the test's: 30 s before an hour begins, whatever the real time is.
        $hour = 3600 * 500000;
        $server = new PageServer($dir->settings(self::SALT, ['entries_per_hour' => 2]), 1, null, $hour - 30);
        $send = function (string $name) use ($server): array {
            $form = $server->request('GET', self::submission());
            return $server->request(
                'POST',
                '/morvelt/index.php',
                ['formular' => PageServer::formToken($form['body']), 'name' => $name]
            );
        };
        try {
            $statuses = [$send('N0')['status'], $send('N1')['status']];
            $server->setClock($hour + 30); // a new calendar hour, the same sixty minutes
            $third = $send('N2');
            $statuses[] = $third['status'];
            self::record('third entry within sixty minutes with a limit of 2', $third);
            $server->setClock($hour - 30 + 3600); // the first two no longer count
            $statuses[] = $send('N3')['status'];
            self::assertSame([303, 303, 429, 303], $statuses);
            self::assertStringContainsString('zu viele Einträge', html_entity_decode($third['body']));
            self::assertSame('3540', $third['headers']['retry-after'] ?? '');
            self::assertSame(3, Storage::open('sqlite:' . $dir->path . '/highscore.sqlite')->count());
        } finally {
            $server->stop();
            $dir->remove();
        }
    }

    /** @return array<string, array{array<string, string>, int}> request headers, status */
    public static function postOrigins(): array
    {
        return [
            'another site by Sec-Fetch-Site' => [
                ['Sec-Fetch-Site' => 'cross-site', 'Origin' => 'http://evil.example'], 403,
            ],
            'same site, another origin' => [['Sec-Fetch-Site' => 'same-site'], 403],
            'another origin, old browser' => [['Origin' => 'http://evil.example'], 403],
            'same host on another port' => [['Origin' => 'http://127.0.0.1:1'], 403],
            'same host and port with another scheme' => [['Origin' => 'https://127.0.0.1:<port>'], 403],
            'opaque origin' => [['Origin' => 'null'], 403],
            'the page itself' => [['Sec-Fetch-Site' => 'same-origin', 'Origin' => 'http://127.0.0.1:<port>'], 303],
            'the page itself, old browser' => [['Origin' => 'http://127.0.0.1:<port>'], 303],
            'no such headers (curl, old clients)' => [[], 303],
        ];
    }

    /**
     * @dataProvider postOrigins
     * @param array<string, string> $headers
     */
    public function testPostsFromOtherSitesAreRefused(array $headers, int $status): void
    {
        $form = self::$server->request('GET', self::submission());
        $lines = '';
        foreach ($headers as $name => $value) {
            $lines .= $name . ': ' . str_replace('<port>', (string)self::$server->port, $value) . "\r\n";
        }
        $count = self::storage()->count();
        $answer = self::$server->request(
            'POST',
            '/morvelt/index.php',
            ['formular' => PageServer::formToken($form['body']), 'name' => 'Fremd'],
            false,
            $lines
        );
        self::record('post: ' . $this->dataName(), $answer);
        self::assertSame($status, $answer['status']);
        self::assertSame($count + ($status === 303 ? 1 : 0), self::storage()->count());
        if ($status === 403) {
            self::assertStringContainsString('nur über ihr eigenes Formular', html_entity_decode($answer['body']));
        }
    }

    public function testTwoSendsOfOneFormAtOnceStoreOneEntry(): void
    {
        $dir = new TempDir();
        $server = new PageServer($dir->settings(self::SALT, ['entries_per_hour' => 1000]), 4);
        try {
            $pairs = RacingPosts::run($server->port, self::submission(), 10);
            self::assertSame(array_fill(0, 10, [303, 409]), $pairs);
            self::assertSame(10, Storage::open('sqlite:' . $dir->path . '/highscore.sqlite')->count());
        } finally {
            $server->stop();
            $dir->remove();
        }
    }

    /** @return array<string, array{string, string, ?array<string, string>, bool}> method, address, form, cacheable */
    public static function cacheableAnswers(): array
    {
        return [
            'the plain table' => ['GET', '/morvelt/index.php', null, true],
            'the plain table, HEAD' => ['HEAD', '/morvelt/index.php', null, true],
            'the table with a marked row' => ['GET', '/morvelt/index.php?neu=1', null, false],
            'the entry form' => ['GET', self::submission(), null, false],
            'an address of no game' => ['GET', '/morvelt/index.php?mod=add&punkte=' . md5('x') . '&prozent=' . md5('y'),
                null, false],
            'an unknown page' => ['GET', '/morvelt/index.php?mod=x', null, false],
            'a form answer' => ['POST', '/morvelt/index.php', ['formular' => 'x', 'name' => 'y'], false],
            'the status' => ['GET', '/morvelt/index.php?mod=status', null, false],
        ];
    }

    /**
     * Only the plain table may be kept by a shared cache, for a second, with an ETag; every other
     * answer, every one with a form token among them, says no-store.
     * @dataProvider cacheableAnswers
     * @param ?array<string, string> $form
     */
    public function testOnlyThePlainTableMayBeCached(string $method, string $path, ?array $form, bool $cacheable): void
    {
        $answer = self::$server->request($method, $path, $form);
        self::assertSame($cacheable ? 'max-age=0, s-maxage=1' : 'no-store', $answer['headers']['cache-control'] ?? '');
        self::assertSame($cacheable, isset($answer['headers']['etag']));
    }

    /** A browser that asks with the table's ETag gets 304 until the table changes. */
    public function testAConditionalRequestIsAnsweredNotModifiedWhileTheTableIsTheSame(): void
    {
        $tag = self::$server->request('GET', '/morvelt/index.php')['headers']['etag'];
        self::assertMatchesRegularExpression('/^"[0-9a-f]{32}"$/', $tag);
        $ask = fn (string $tags): array => self::$server->request(
            'GET',
            '/morvelt/index.php',
            null,
            false,
            "If-None-Match: $tags\r\n"
        );
        $same = $ask($tag);
        self::assertSame([304, '', $tag], [$same['status'], $same['body'], $same['headers']['etag'] ?? '']);
        self::assertSame(304, $ask('"other", W/' . $tag)['status']);
        self::assertSame(200, $ask('"other"')['status']);
        self::assertSame(303, self::enter('Neuer Stand')['status']);
        $changed = $ask($tag);
        self::assertSame(200, $changed['status']);
        self::assertNotSame($tag, $changed['headers']['etag']);
    }

    /** The status address: a short text and 200 while the database answers, 503 when it cannot be reached. */
    public function testTheStatusAddressSaysWhetherTheDatabaseAnswers(): void
    {
        $answer = self::$server->request('GET', '/morvelt/index.php?mod=status');
        self::assertSame(
            [200, "Die Highscore ist erreichbar.\n", 'text/plain; charset=utf-8'],
            [$answer['status'], $answer['body'], $answer['headers']['content-type'] ?? '']
        );
        $dir = new TempDir();
        try {
            $server = new PageServer($dir->settings(self::SALT, ['database_path' => '/proc/no/such/folder/x.sqlite']));
            try {
                $down = $server->request('GET', '/morvelt/index.php?mod=status');
            } finally {
                $server->stop();
            }
            self::assertSame(
                [503, "Die Highscore erreicht ihre Datenbank nicht.\n", 'no-store'],
                [$down['status'], $down['body'], $down['headers']['cache-control'] ?? '']
            );
            $log = (string)file_get_contents($server->log);
            self::assertStringContainsString('cannot create the database folder', $log);
        } finally {
            $dir->remove();
        }
    }

    /**
     * A page that uses the repository's salt says so in the log at each submission, naming the
     * setting and never the salt.
     */
    public function testTheRepositorysSaltIsNamedInTheLog(): void
    {
        $salt = 'Mv9#kT2q!';
        $dir = new TempDir();
        try {
            $server = new PageServer($dir->settings($salt));
            try {
                $server->request('GET', '/morvelt/index.php');
                $form = $server->request('GET', '/morvelt/index.php?mod=add&punkte=' . md5($salt . '18')
                    . '&prozent=' . md5($salt . '2.41'));
                self::assertSame(200, $form['status']);
            } finally {
                $server->stop();
            }
            $log = (string)file_get_contents($server->log);
            $lines = preg_grep('/morvelt highscore: /', explode("\n", $log));
            self::assertCount(1, $lines, $log);
            self::assertStringContainsString(
                "score_salt_hex is the salt the game's repository builds with, which anyone can read",
                (string)current($lines)
            );
            foreach ([$salt, bin2hex($salt)] as $secret) {
                self::assertStringNotContainsString($secret, $log);
            }
        } finally {
            $dir->remove();
        }
    }

    /** @return array<string, array{?string, list<string>}> settings file (null: none), log lines expected */
    public static function hostMistakes(): array
    {
        $salt = 'score_salt_hex = ' . bin2hex(self::SALT) . "\n";
        return [
            'database folder that cannot be made' => [$salt . "database_path = /proc/no/such/folder/x.sqlite\n",
                ['cannot create the database folder /proc/no/such/folder (No such file or directory) as user']],
            'database folder under a file' => [$salt . "database_path = <dir>/settings.ini/x.sqlite\n",
                ['cannot create the database folder <dir>/settings.ini (File exists) as user']],
            'no settings file' => [null, ['cannot read the settings file <dir>/missing.ini '
                . '(MORVELT_HIGHSCORE_SETTINGS names it: Failed to open stream: No such file or directory)']],
            'empty database_path and a bad number' => [$salt . "database_path =\nentries_per_hour = 20 per client\n",
                ['setting database_path: is empty',
                    'setting entries_per_hour: must be a whole number from 1 to 1000000']],
            'unknown setting and an open quote' => [$salt . "database_pasword = \"x\nentries_per_hour = \"20\n",
                ['line 2: unknown setting database_pasword',
                    'line 3: the value of entries_per_hour opens a quote that the line does not close']],
            'bad salt and time zone' => ["score_salt_hex = 41\ntimezone = Europe/Bärlin\n",
                ['setting score_salt_hex: must hold the 9 printable ASCII characters',
                    'setting timezone: Europe/Bärlin is no time zone']],
        ];
    }

    /**
     * A mistake of the host: the page answers 500 with a plain German message and no detail, and
     * the server's log says in one line per mistake what is wrong and where.
     * @dataProvider hostMistakes
     * @param list<string> $expected
     */
    public function testHostMistakesAreNamedInTheLogAndNotShown(?string $settings, array $expected): void
    {
        $dir = new TempDir();
        $file = $dir->path . ($settings === null ? '/missing.ini' : '/settings.ini');
        if ($settings !== null) {
            file_put_contents($file, str_replace('<dir>', $dir->path, $settings));
        }
        try {
            $server = new PageServer($file);
            try {
                $answer = $server->request('GET', self::submission());
            } finally {
                $server->stop();
            }
            self::assertSame(500, $answer['status']);
            self::assertStringContainsString(
                'Die Highscore ist gerade nicht erreichbar: sie kann ihre Einstellungen oder ihre Datenbank '
                    . 'nicht öffnen.',
                $answer['body']
            );
            self::assertStringNotContainsString($dir->path, $answer['body']);
            self::assertStringNotContainsString('Exception', $answer['body']);
            $lines = preg_grep('/morvelt highscore: /', explode("\n", (string)file_get_contents($server->log)));
            self::assertCount(count($expected), $lines, implode("\n", $lines));
            foreach (array_values($lines) as $i => $line) {
                self::assertStringContainsString(str_replace('<dir>', $dir->path, $expected[$i]), $line);
            }
        } finally {
            $dir->remove();
        }
    }

    public function testFailuresShowNothingOfTheSalt(): void
    {
        $dir = new TempDir();
        try {
            $server = new PageServer($dir->settings(self::SALT, ['database_path' => '/proc/no/such/folder/x.sqlite']));
            try {
                self::assertSame(500, $server->request('GET', self::submission())['status']);
            } finally {
                $server->stop();
            }
            $log = (string)file_get_contents($server->log) . (string)file_get_contents(self::$server->log);
            self::assertStringContainsString('morvelt highscore: ', $log);
            foreach ([self::SALT, bin2hex(self::SALT)] as $secret) {
                self::assertStringNotContainsString($secret, $log);
                self::assertStringNotContainsString($secret, self::table());
            }
        } finally {
            $dir->remove();
        }
    }
}
