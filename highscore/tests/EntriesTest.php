<?php

// SPDX-License-Identifier: MIT
// bin/entries as a host runs it, with the page's settings file: list, remove, ban and unban.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Storage;
use PHPUnit\Framework\TestCase;

final class EntriesTest extends TestCase
{
    private TempDir $dir;
    private string $settings;

    protected function setUp(): void
    {
        $this->dir = new TempDir();
        $this->settings = $this->dir->settings('Ent#r1es!', ['timezone' => 'UTC']);
    }

    protected function tearDown(): void
    {
        $this->dir->remove();
    }

    private function storage(): Storage
    {
        return Storage::open('sqlite:' . $this->dir->path . '/highscore.sqlite');
    }

    /** @return array{int, string, string} status, standard output, standard error */
    private function entries(string ...$args): array
    {
        $process = proc_open(
            array_merge([__DIR__ . '/../bin/entries'], $args),
            [1 => ['pipe', 'w'], 2 => ['pipe', 'w']],
            $pipes,
            null,
            ['MORVELT_HIGHSCORE_SETTINGS' => $this->settings, 'PATH' => (string)getenv('PATH')]
        );
        $out = (string)stream_get_contents($pipes[1]);
        $err = (string)stream_get_contents($pipes[2]);
        fclose($pipes[1]);
        fclose($pipes[2]);
        return [proc_close($process), $out, $err];
    }

    public function testAHostFindsRemovesAndBansEntries(): void
    {
        $storage = $this->storage();
        $ids = [];
        foreach (['Anna', 'Böser Bube', 'Cleo', 'BÖSE Maid'] as $i => $name) {
            $ids[$name] = $storage->addEntry($name, 18, 13, md5($name), "c$i", 1_800_000_000 + 60 * $i, 100)['id'];
        }
        $line = fn (string $name, int $i): string => sprintf(
            "%8d  2027-01-15 %s    18 points   13 cells (2,41 %%)  %s\n",
            $ids[$name],
            ['08:00', '08:01', '08:02', '08:03'][$i],
            $name
        );
        self::assertSame(
            [0, $line('BÖSE Maid', 3) . $line('Cleo', 2) . $line('Böser Bube', 1) . $line('Anna', 0), ''],
            $this->entries('list')
        );
        self::assertSame([0, $line('BÖSE Maid', 3) . $line('Cleo', 2), ''], $this->entries('list', '--limit', '2'));
        $both = $line('BÖSE Maid', 3) . $line('Böser Bube', 1);
        self::assertSame([0, $both, ''], $this->entries('list', '--name', 'bös'));
        $none = "entries: no entry whose name contains that\n";
        self::assertSame([0, '', $none], $this->entries('list', '--name', 'Dora'));

        // A ban lists what it matches; the host removes those, and the page takes such names no more.
        self::assertSame(
            [0, "names with \"böse\" are refused from now on\n" . $line('BÖSE Maid', 3) . $line('Böser Bube', 1)
                . "remove the stored ones above with: entries remove ID...\n", ''],
            $this->entries('ban', ' BÖSE ')
        );
        self::assertSame(
            [0, "\"böse\" was banned already\n" . $line('BÖSE Maid', 3) . $line('Böser Bube', 1)
                . "remove the stored ones above with: entries remove ID...\n", ''],
            $this->entries('ban', 'böse')
        );
        self::assertSame(['böse'], $this->storage()->bans());
        self::assertSame(
            [0, 'removed ' . $line('Böser Bube', 1) . 'removed ' . $line('BÖSE Maid', 3), ''],
            $this->entries('remove', (string)$ids['Böser Bube'], (string)$ids['BÖSE Maid'])
        );
        self::assertSame(['Anna', 'Cleo'], array_column($this->storage()->best(10), 'name'));
        self::assertSame(
            [1, 'removed ' . $line('Cleo', 2), "entries: no entry {$ids['Anna']}0, {$ids['BÖSE Maid']}\n"],
            $this->entries('remove', "{$ids['Anna']}0", (string)$ids['Cleo'], (string)$ids['BÖSE Maid'])
        );
        self::assertSame([0, "names with \"böse\" are taken again\n", ''], $this->entries('unban', 'Böse'));
        self::assertSame([0, "\"böse\" was not banned\n", ''], $this->entries('unban', 'böse'));
        self::assertSame([], $this->storage()->bans());
    }

    /** @return array<string, array{list<string>, string}> arguments, the first line on standard error */
    public static function mistakes(): array
    {
        return [
            'no command' => [[], 'entries: no command given'],
            'unknown command' => [['delete', '1'], 'entries: unknown command "delete"'],
            'limit without a value' => [['list', '--limit'], 'entries: --limit needs a value'],
            'limit of no number' => [['list', '--limit', 'ten'], 'entries: --limit takes a whole number from 1 up'],
            'unknown option' => [['list', '--all', 'x'], 'entries: list takes --limit N and --name TEXT, not "--all"'],
            'remove without ids' => [['remove'], 'entries: remove takes the ids of the entries'],
            'remove of no id' => [['remove', '12', 'x'], 'entries: "x" is no entry id'],
            'ban of two texts' => [['ban', 'a', 'b'], 'entries: ban takes one text'],
            'ban of a text no name holds' => [['ban', "a\tb"], 'Der Name darf keine Steuerzeichen enthalten.'],
        ];
    }

    /**
     * @dataProvider mistakes
     * @param list<string> $args
     */
    public function testMistakesAreNamedAndChangeNothing(array $args, string $message): void
    {
        $this->storage()->addEntry('Anna', 18, 13, md5('Anna'), 'c', 1_800_000_000, 100);
        [$status, $out, $err] = $this->entries(...$args);
        self::assertSame([2, ''], [$status, $out]);
        self::assertStringContainsString($message, strtok($err, "\n"));
        self::assertStringContainsString('usage: MORVELT_HIGHSCORE_SETTINGS=SETTINGS_FILE entries COMMAND', $err);
        self::assertSame(1, $this->storage()->count());
        self::assertSame([], $this->storage()->bans());
    }
}
