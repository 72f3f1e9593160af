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
        return self::$server->request('POST', '/morvelt/index.php', ['formular' => PageServer::formToken($form['body']), 'name' => $name]);
    }

    private static function record(string $case, array $answer): void
    {
        // For the closing note: MORVELT_HS_ANSWERS names a file that collects the answers.
        $file = getenv('MORVELT_HS_ANSWERS');
        if ($file !== false && $file !== '') {
            preg_match('#<p class="(?:fehler|hinweis)"[^>]*>([^<]*)</p>#', $answer['body'], $m);
            file_put_contents($file, sprintf("%s | %d | %s\n", $case, $answer['status'],
                html_entity_decode($m[1] ?? ($answer['headers']['location'] ?? ''))), FILE_APPEND);
        }
    }

    public function testTheGamesAddressLeadsToAnEntryInTheTable(): void
    {
        $form = self::$server->request('GET', self::submission());
        self::assertSame(200, $form['status']);
        self::assertStringContainsString('<dd>18</dd>', $form['body']);
        self::assertStringContainsString('<dd>2,41</dd>', $form['body']);
        foreach (['content-security-policy' => "default-src 'none'", 'x-content-type-options' => 'nosniff'] as $h => $v) {
            self::assertStringContainsString($v, $form['headers'][$h] ?? '');
        }
        self::assertArrayNotHasKey('x-powered-by', $form['headers']);

        $token = PageServer::formToken($form['body']);
        $sent = self::$server->request('POST', '/morvelt/index.php', ['formular' => $token, 'name' => '  Grete  ']);
        self::assertSame(303, $sent['status']);
        self::assertMatchesRegularExpression('/^index\.php\?neu=(\d+)#eintrag-\1$/', $sent['headers']['location']);
        $marked = self::$server->request('GET', '/morvelt/' . strstr($sent['headers']['location'], '#', true));
        self::assertMatchesRegularExpression('#<tr class="neu" id="eintrag-\d+"><td class="zahl">\d+</td><td><bdi>Grete</bdi></td><td class="zahl">18</td><td class="zahl">2,41</td>#', $marked['body']);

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
        self::assertSame(303, self::$server->request('POST', '/morvelt/index.php',
            ['formular' => PageServer::formToken($second['body']), 'name' => 'Grete'])['status']);
        self::assertSame($count + 1, self::storage()->count());
    }

    /** @return array<string, array{string, string, int, string}> method, path and query, status, message */
    public static function badAddresses(): array
    {
        $s = self::token('18');
        $p = self::token('2.41');
        $base = '/morvelt/index.php?';
        return [
            'no tokens' => ['GET', $base . 'mod=add', 400, 'Die Adresse ist unvollständig'],
            'percent missing' => ['GET', $base . "mod=add&punkte=$s", 400, 'Die Adresse ist unvollständig'],
            'points missing' => ['GET', $base . "mod=add&prozent=$p", 400, 'Die Adresse ist unvollständig'],
            'points repeated' => ['GET', $base . "mod=add&punkte=$s&punkte=$s&prozent=$p", 400, 'mehrfach oder in falscher Form'],
            'mod repeated' => ['GET', $base . "mod=add&mod=add&punkte=$s&prozent=$p", 400, 'mehrfach oder in falscher Form'],
            'points as array' => ['GET', $base . "mod=add&punkte[]=$s&prozent=$p", 400, 'mehrfach oder in falscher Form'],
            'percent as encoded array' => ['GET', $base . "mod=add&punkte=$s&prozent%5B0%5D=$p", 400, 'mehrfach oder in falscher Form'],
            'empty points' => ['GET', $base . "mod=add&punkte=&prozent=$p", 400, 'Die Adresse ist ungültig'],
            'points one digit short' => ['GET', $base . 'mod=add&punkte=' . substr($s, 1) . "&prozent=$p", 400, 'Die Adresse ist ungültig'],
            'percent one digit long' => ['GET', $base . "mod=add&punkte=$s&prozent={$p}0", 400, 'Die Adresse ist ungültig'],
            'upper-case digits' => ['GET', $base . 'mod=add&punkte=' . strtoupper($s) . "&prozent=$p", 400, 'Die Adresse ist ungültig'],
            'non-hex digit' => ['GET', $base . 'mod=add&punkte=' . substr($s, 0, 31) . "g&prozent=$p", 400, 'Die Adresse ist ungültig'],
            'NUL byte' => ['GET', $base . 'mod=add&punkte=' . substr($s, 0, 31) . "%00&prozent=$p", 400, 'Die Adresse ist ungültig'],
            'query of 64 KB' => ['GET', $base . "mod=add&punkte=$s&prozent=$p&x=<64 KB>", 414, 'Die Adresse ist zu lang.'],
            // PHP's built-in server closes the connection itself on a request line above 80 KB.
            'query of 100 KB' => ['GET', $base . "mod=add&punkte=$s&prozent=$p&x=<100 KB>", 0, ''],
            'tokens of another salt' => ['GET', $base . 'mod=add&punkte=' . md5('otherSALT18') . '&prozent=' . md5('otherSALT2.41'), 404, 'kein Spielergebnis'],
            'percent token matches nothing' => ['GET', $base . "mod=add&punkte=$s&prozent=" . str_repeat('0', 32), 404, 'kein Spielergebnis'],
            'tokens swapped' => ['GET', $base . "mod=add&punkte=$p&prozent=$s", 404, 'kein Spielergebnis'],
            'no game gives 100 points at 2.04 %' => ['GET', $base . 'mod=add&punkte=' . self::token('100') . '&prozent=' . self::token('2.04'), 422, 'nicht aus einem Spiel'],
            'no game gives 1 point at 100 %' => ['GET', $base . 'mod=add&punkte=' . self::token('1') . '&prozent=' . self::token('100'), 422, 'nicht aus einem Spiel'],
            'unknown mod' => ['GET', $base . "mod=delete&punkte=$s&prozent=$p", 404, 'Diese Seite gibt es nicht.'],
            'method DELETE' => ['DELETE', $base, 405, 'nicht angenommen'],
        ];
    }

    /** @dataProvider badAddresses */
    public function testBadAddressesAreRefusedAndStoreNothing(string $method, string $path, int $status, string $message): void
    {
        $path = preg_replace_callback('/<(\d+) KB>/', fn ($m) => str_repeat('a', (int)$m[1] * 1024), $path);
        $before = self::table();
        $answer = $status === 0 ? self::$server->request($method, $path, null, true) : self::$server->request($method, $path);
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
            'invalid UTF-8' => [['name' => "ab\xC3("], 422, 'ungültige Zeichen'],
            'name as array' => [['name' => ['a', 'b']], 422, 'ungültige Zeichen'],
            'form without token' => [['formular' => null, 'name' => 'Mia'], 400, 'Das Formular ist ungültig.'],
            'form token as array' => [['formular' => ['x'], 'name' => 'Mia'], 400, 'Das Formular ist ungültig.'],
            'forged token, points raised' => [['formular' => 'raise', 'name' => 'Mia'], 400, 'Das Formular ist ungültig.'],
            'empty body' => ['', 400, 'Das Formular ist ungültig.'],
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
            // The form comes back with the same token, so the player can correct the name.
            self::assertSame($token, PageServer::formToken($answer['body']));
        }
    }

    public function testTheHourlyLimitPerClientAddress(): void
    {
        $dir = new TempDir();
        // The page's clock stands in the middle of an hour, whatever the real time is.
        $now = 3600 * 500000 + 1800;
        $server = new PageServer($dir->settings(self::SALT, ['entries_per_hour' => 2]), 1, null, $now);
        try {
            $statuses = [];
            for ($i = 0; $i < 3; ++$i) {
                $form = $server->request('GET', self::submission());
                $answer = $server->request('POST', '/morvelt/index.php', ['formular' => PageServer::formToken($form['body']), 'name' => "N$i"]);
                $statuses[] = $answer['status'];
            }
            self::record('third entry in an hour with a limit of 2', $answer);
            self::assertSame([303, 303, 429], $statuses);
            self::assertStringContainsString('zu viele Einträge', html_entity_decode($answer['body']));
            self::assertArrayHasKey('retry-after', $answer['headers']);
            self::assertSame(2, Storage::open('sqlite:' . $dir->path . '/highscore.sqlite')->count());
        } finally {
            $server->stop();
            $dir->remove();
        }
    }

    public function testFailuresShowNoDetailsAndNothingOfTheSalt(): void
    {
        // A database that cannot be opened: the page answers 500 with a plain message.
        $dir = new TempDir();
        $settings = $dir->settings(self::SALT, ['database_path' => '/proc/no/such/folder/x.sqlite']);
        $server = new PageServer($settings);
        try {
            $answer = $server->request('GET', self::submission());
            self::assertSame(500, $answer['status']);
            self::assertStringContainsString('Die Highscore ist gerade nicht erreichbar.', $answer['body']);
            self::assertStringNotContainsString('/proc/no', $answer['body']);
            self::assertStringNotContainsString('Exception', $answer['body']);
            self::assertStringContainsString('morvelt highscore: ', (string)file_get_contents($server->log));
        } finally {
            $server->stop();
        }
        $log = (string)file_get_contents($server->log) . (string)file_get_contents(self::$server->log);
        foreach ([self::SALT, bin2hex(self::SALT)] as $secret) {
            self::assertStringNotContainsString($secret, $log);
            self::assertStringNotContainsString($secret, self::table());
        }
        $dir->remove();
    }
}
