<?php

// SPDX-License-Identifier: MIT
// The page in process, where the clock can be set: forms expire, a form never outlives its key,
// and the tables show the entries as they are now.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Page;
use Morvelt\Highscore\Settings;
use Morvelt\Highscore\Storage;
use PHPUnit\Framework\TestCase;

final class PageTest extends TestCase
{
    private const SALT = 'Pg7%tEst!';

    private TempDir $dir;
    private Page $page;

    protected function setUp(): void
    {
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
     * Every table shows the entries as they are at that request: a new entry, a removal and a
     * change made past the page; the ETag changes with the table, and each database shows its own.
     */
    public function testThePlainTableFollowsEveryChange(): void
    {
        $table = function (Page $page): array {
            $answer = $page->handle(['REQUEST_METHOD' => 'GET', 'QUERY_STRING' => ''], [], 0);
            self::assertSame(200, $answer->status);
            return [$answer->body, $answer->headers['ETag']];
        };
        $storage = Storage::open('sqlite:' . $this->dir->path . '/h.sqlite');
        $anna = $storage->addEntry('Anna', 30, 20, str_repeat('a', 32), 'c', 1_800_000_000, 100)['id'];
        [$first, $firstTag] = $table($this->page);
        self::assertStringContainsString('<bdi>Anna</bdi>', $first);
        self::assertSame([$first, $firstTag], $table($this->page));
        $raw = new \PDO('sqlite:' . $this->dir->path . '/h.sqlite');
        $raw->exec("UPDATE entries SET name = 'Anke'");
        [$changed, $changedTag] = $table($this->page);
        self::assertStringContainsString('<bdi>Anke</bdi>', $changed);
        self::assertNotSame($firstTag, $changedTag);
        $storage->addEntry('Bert', 20, 20, str_repeat('b', 32), 'c', 1_800_000_000, 100);
        self::assertMatchesRegularExpression('#<bdi>Anke</bdi>.*<bdi>Bert</bdi>#s', $table($this->page)[0]);
        $storage->remove([$anna]);
        [$removed] = $table($this->page);
        self::assertStringNotContainsString('<bdi>Anke</bdi>', $removed);
        self::assertStringContainsString('<bdi>Bert</bdi>', $removed);
        $settings = Settings::fromArray(
            ['score_salt_hex' => bin2hex(self::SALT), 'database_path' => 'other.sqlite'],
            $this->dir->path
        );
        self::assertStringContainsString('Noch keine Einträge.', $table(Page::forSettings($settings))[0]);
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

    /** Past RANK_COUNTED better entries the page says that the entry stands behind that place. */
    public function testAPlaceBehindTheCountedOnesIsSaidSo(): void
    {
        $storage = Storage::open('sqlite:' . $this->dir->path . '/h.sqlite');
        $storage->count(); // makes the schema
        $raw = new \PDO('sqlite:' . $this->dir->path . '/h.sqlite');
        $raw->exec('BEGIN');
        $insert = $raw->prepare('INSERT INTO entries (name, score, position, created_at, form_nonce) '
            . 'VALUES (?, ?, 100, 0, ?)');
        for ($i = 0; $i < Storage::RANK_COUNTED; ++$i) {
            $insert->execute(["B$i", 500, sprintf('%032d', $i)]);
        }
        $raw->exec('COMMIT');
        $last = fn (int $score, string $nonce): string => $this->page->handle(
            ['REQUEST_METHOD' => 'GET', 'QUERY_STRING' => 'neu='
                . $storage->addEntry('Neu', $score, 100, $nonce, 'c', 0, 10)['id']],
            [],
            0
        )->body;
        $behind = $last(499, str_repeat('e', 32));
        self::assertStringContainsString('Dein Eintrag steht hinter Platz ' . Storage::RANK_COUNTED . '.', $behind);
        self::assertMatchesRegularExpression(
            '#<tr class="neu" id="eintrag-\d+"><td class="zahl">&gt;10000</td>#',
            $behind
        );
        self::assertStringContainsString('Dein Eintrag steht auf Platz 1.', $last(501, str_repeat('f', 32)));
        // Equal points, equal place: the last place that is counted.
        self::assertStringContainsString('Dein Eintrag steht auf Platz 2.', $last(500, str_repeat('d', 32)));
    }
}
