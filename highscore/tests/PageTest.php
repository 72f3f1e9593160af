<?php

// SPDX-License-Identifier: MIT
// The page in process, where the clock can be set: forms expire, and a form never outlives its key.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Page;
use Morvelt\Highscore\Settings;
use Morvelt\Highscore\Storage;
use Morvelt\Highscore\WorkerCache;
use PHPUnit\Framework\TestCase;

final class PageTest extends TestCase
{
    private const SALT = 'Mv9#kT2q!';

    private TempDir $dir;
    private Page $page;

    protected function setUp(): void
    {
        WorkerCache::clear(); // a new server process for each test
        $this->dir = new TempDir();
        $settings = Settings::fromArray(
            ['score_salt_hex' => bin2hex(self::SALT), 'database_path' => 'h.sqlite'],
            $this->dir->path
        );
        $this->page = Page::forSettings($settings);
    }

    protected function tearDown(): void
    {
        $this->dir->remove();
    }

    private function form(int $now): string
    {
        $answer = $this->page->handle(['REQUEST_METHOD' => 'GET', 'QUERY_STRING' =>
            'mod=add&punkte=' . md5(self::SALT . '6') . '&prozent=' . md5(self::SALT . '2,04')], [], $now);
        self::assertSame(200, $answer->status);
        return (string)PageServer::formToken($answer->body);
    }

    private function send(string $token, int $now, string $address = '192.0.2.1'): int
    {
        return $this->page->handle(
            ['REQUEST_METHOD' => 'POST', 'REMOTE_ADDR' => $address],
            ['formular' => $token, 'name' => 'Ida'],
            $now
        )->status;
    }

    /** @return array<string, array{list<string>, list<int>}> client addresses in turn, statuses */
    public static function clientAddresses(): array
    {
        return [
            'one IPv6 /64, four addresses' => [
                ['2001:db8:1:2::1', '2001:db8:1:2:ffff::9', '2001:db8:1:2:a:b:c:d', '2001:db8:1:2::1'],
                [303, 303, 303, 429],
            ],
            'neighbouring /64 networks' => [
                ['2001:db8:1:2::1', '2001:db8:1:3::1', '2001:db8:1:4::1', '2001:db8:1:5::1'],
                [303, 303, 303, 303],
            ],
            'IPv4 addresses each on its own' => [
                ['192.0.2.1', '192.0.2.2', '192.0.2.1', '192.0.2.1', '192.0.2.1'],
                [303, 303, 303, 303, 429],
            ],
            'IPv4 as an IPv6-mapped address' => [
                ['::ffff:192.0.2.7', '192.0.2.7', '::ffff:192.0.2.7', '192.0.2.7', '::ffff:192.0.2.8'],
                [303, 303, 303, 429, 303],
            ],
        ];
    }

    /**
     * With a limit of 3 an hour: an IPv6 client counts by its /64, an IPv4 client by its address.
     * @dataProvider clientAddresses
     * @param list<string> $addresses
     * @param list<int> $statuses
     */
    public function testTheLimitCountsIpv6ClientsByTheirNetwork(array $addresses, array $statuses): void
    {
        $settings = Settings::fromArray(
            ['score_salt_hex' => bin2hex(self::SALT), 'database_path' => 'h.sqlite', 'entries_per_hour' => '3'],
            $this->dir->path
        );
        $this->page = Page::forSettings($settings);
        $now = 1_800_000_000;
        $seen = [];
        foreach ($addresses as $i => $address) {
            $seen[] = $this->send($this->form($now), $now + $i, $address);
        }
        self::assertSame($statuses, $seen);
    }

    public function testAFormExpiresAfterSixHours(): void
    {
        $now = 1_800_000_000;
        $token = $this->form($now);
        $late = $this->page->handle(
            ['REQUEST_METHOD' => 'POST'],
            ['formular' => $token, 'name' => 'Ida'],
            $now + 6 * 3600 + 1
        );
        self::assertSame(400, $late->status);
        self::assertStringContainsString('Das Formular ist abgelaufen.', $late->body);
        self::assertSame(303, $this->send($this->form($now), $now + 6 * 3600));
    }

    public function testAFormOfAnotherDatabaseIsRefused(): void
    {
        $token = $this->form(1_800_000_000);
        // A fresh database has a key of its own; the old form means nothing there.
        $settings = Settings::fromArray(
            ['score_salt_hex' => bin2hex(self::SALT), 'database_path' => 'other.sqlite'],
            $this->dir->path
        );
        $page = Page::forSettings($settings);
        $answer = $page->handle(['REQUEST_METHOD' => 'POST'], ['formular' => $token, 'name' => 'Ida'], 1_800_000_000);
        self::assertSame(400, $answer->status);
        self::assertSame(0, Storage::open('sqlite:' . $this->dir->path . '/other.sqlite')->count());
    }

    /**
     * The process keeps the plain table it rendered until the next entry (an entry of another
     * server process too), and keeps each database's table apart.
     */
    public function testThePlainTableIsKeptUntilTheNextEntry(): void
    {
        $table = fn (Page $page): string
            => $page->handle(['REQUEST_METHOD' => 'GET', 'QUERY_STRING' => ''], [], 0)->body;
        $storage = Storage::open('sqlite:' . $this->dir->path . '/h.sqlite');
        $storage->addEntry('Anna', 30, 20, str_repeat('a', 32), 'c', 1_800_000_000, 100);
        self::assertStringContainsString('<bdi>Anna</bdi>', $table($this->page));
        // Changed past the page: the kept rendering still holds.
        $raw = new \PDO('sqlite:' . $this->dir->path . '/h.sqlite');
        $raw->exec("UPDATE entries SET name = 'Anke'");
        self::assertStringContainsString('<bdi>Anna</bdi>', $table($this->page));
        $storage->addEntry('Bert', 20, 20, str_repeat('b', 32), 'c', 1_800_000_000, 100);
        $body = $table($this->page);
        self::assertMatchesRegularExpression('#<bdi>Anke</bdi>.*<bdi>Bert</bdi>#s', $body);
        // Another database at the same state of its own entries.
        $other = Storage::open('sqlite:' . $this->dir->path . '/other.sqlite');
        $other->addEntry('Cleo', 30, 20, str_repeat('a', 32), 'c', 1_800_000_000, 100);
        $other->addEntry('Dora', 20, 20, str_repeat('b', 32), 'c', 1_800_000_000, 100);
        $settings = Settings::fromArray(
            ['score_salt_hex' => bin2hex(self::SALT), 'database_path' => 'other.sqlite'],
            $this->dir->path
        );
        $otherTable = $table(Page::forSettings($settings));
        self::assertMatchesRegularExpression('#<bdi>Cleo</bdi>.*<bdi>Dora</bdi>#s', $otherTable);
        self::assertSame($body, $table($this->page));
    }

    public function testTheTableMarksAnEntryBelowTheShownRows(): void
    {
        $storage = Storage::open('sqlite:' . $this->dir->path . '/h.sqlite');
        for ($i = 0; $i < 105; ++$i) {
            $storage->addEntry("N$i", 500 - $i, 100, str_pad((string)$i, 32, 'f'), 'c', 1_800_000_000, 1000);
        }
        $answer = $this->page->handle(['REQUEST_METHOD' => 'GET', 'QUERY_STRING' => 'neu=105'], [], 0);
        self::assertSame(100, substr_count($answer->body, '<tr><td')); // the best 100, then a gap and the new row
        self::assertStringContainsString('Dein Eintrag steht auf Platz 105.', $answer->body);
        self::assertMatchesRegularExpression(
            '#<tr class="neu" id="eintrag-105"><td class="zahl">105</td><td><bdi>N104</bdi>#',
            $answer->body
        );
    }
}
