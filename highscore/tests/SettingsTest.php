<?php

// SPDX-License-Identifier: MIT
// The settings file as a host writes it: values with ";", quotes and spaces come through whole.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\HostError;
use Morvelt\Highscore\Settings;
use Morvelt\Highscore\WorkerCache;
use PHPUnit\Framework\TestCase;

final class SettingsTest extends TestCase
{
    /** @return array<string, array{string, string, string}> line, setting, value read */
    public static function lines(): array
    {
        return [
            'DSN without quotes' => [
                'database_dsn = pgsql:host=127.0.0.1;port=5432;dbname=morvelt',
                'database_dsn',
                'pgsql:host=127.0.0.1;port=5432;dbname=morvelt',
            ],
            'DSN in quotes' => [
                'database_dsn = "pgsql:host=127.0.0.1;dbname=morvelt"',
                'database_dsn',
                'pgsql:host=127.0.0.1;dbname=morvelt',
            ],
            'password with quotes, semicolon and backslash' => [
                'database_password = "a"b;c\\"d\\"',
                'database_password',
                'a"b;c\\"d\\',
            ],
            'password with spaces at its ends' => [
                'database_password = "  two spaces  "',
                'database_password',
                '  two spaces  ',
            ],
            'password with "=" and "#"' => ['database_password=x=y#z', 'database_password', 'x=y#z'],
            'spaces around the name' => ['   timezone   =   America/Adak   ', 'timezone', 'America/Adak'],
        ];
    }

    /** @dataProvider lines */
    public function testValuesAreTakenWhole(string $line, string $name, string $value): void
    {
        $values = Settings::parse("; a comment\n# another\n[page]\n\n$line\r\n", '/etc/x.ini');
        self::assertSame([$name => $value], $values);
    }

    /** @return array<string, array{string, bool}> timezone setting, taken */
    public static function zones(): array
    {
        return [
            'zone of the database' => ['America/Adak', true],
            'zone in other case' => ['europe/berlin', true],
            'offset' => ['+01:30', true],
            'abbreviation' => ['CEST', true],
            'misspelt zone' => ['Europe/Bärlin', false],
            'unknown zone' => ['Mars/Olympus', false],
            'trailing space inside quotes' => ['Europe/Berlin ', false],
        ];
    }

    /**
     * A time zone is checked when the settings are read, though made only when a table is
     * rendered; the check leaves the process's default zone as it was.
     * @dataProvider zones
     */
    public function testTimeZonesAreCheckedAsTheyAreRead(string $zone, bool $taken): void
    {
        $default = ini_get('date.timezone');
        try {
            $settings = Settings::fromArray(
                ['score_salt_hex' => bin2hex('Mv9#kT2q!'), 'timezone' => $zone],
                '/etc/morvelt'
            );
            self::assertTrue($taken, "$zone was taken");
            self::assertSame((new \DateTimeZone($zone))->getName(), $settings->timeZone()->getName());
        } catch (HostError $e) {
            self::assertFalse($taken, $e->getMessage());
            self::assertSame(
                ["setting timezone: $zone is no time zone; give one such as Europe/Berlin"],
                $e->logLines()
            );
        }
        self::assertSame($default, ini_get('date.timezone'));
    }

    /**
     * The process keeps the settings of a file that has not changed for a while, and reads the
     * file again after every change: one of the same size and time of change, a file put in its
     * place, a file changed twice in a second.
     */
    public function testKeptSettingsFollowTheFile(): void
    {
        WorkerCache::clear();
        $dir = new TempDir();
        $file = $dir->path . '/settings.ini';
        $old = time() - 100;
        $write = function (string $file, int $rows, ?int $time): void {
            file_put_contents($file, 'score_salt_hex = ' . bin2hex('Mv9#kT2q!') . "\ntable_rows = $rows\n");
            if ($time !== null) {
                touch($file, $time);
            }
        };
        $rows = fn (): int => Settings::load()->tableRows;
        $kept = fn (): bool => WorkerCache::get(['settings ' . $file]) !== [];
        putenv(Settings::ENV . '=' . $file);
        try {
            $write($file, 11, $old);
            self::assertSame([11, false], [$rows(), $kept()]);
            // The file's times are whole seconds: it is kept once its last change is 2 s past.
            $deadline = microtime(true) + 30;
            do {
                usleep(50000);
                clearstatcache();
            } while (time() - filectime($file) < 2 && microtime(true) < $deadline);
            self::assertSame([11, 11, true], [$rows(), $rows(), $kept()]);
            $write($file, 12, $old); // the same size and the same time of change
            self::assertSame([12, 12], [$rows(), $rows()]);
            $write($dir->path . '/new.ini', 13, $old);
            rename($dir->path . '/new.ini', $file);
            self::assertSame([13, 13], [$rows(), $rows()]);
            $write($file, 14, null);
            self::assertSame(14, $rows());
            $write($file, 15, null);
            self::assertSame(15, $rows());
            unlink($file);
            $this->expectException(HostError::class);
            $rows();
        } finally {
            putenv(Settings::ENV);
            $dir->remove();
        }
    }

    public function testTheExampleFileReadsAsItIsShipped(): void
    {
        $values = Settings::parse(
            (string)file_get_contents(__DIR__ . '/../settings.example.ini'),
            'settings.example.ini'
        );
        self::assertSame('/var/lib/morvelt-highscore/highscore.sqlite', $values['database_path']);
        $values['score_salt_hex'] = bin2hex('Mv9#kT2q!');
        $settings = Settings::fromArray($values, '/etc/morvelt');
        self::assertSame('sqlite:/var/lib/morvelt-highscore/highscore.sqlite', $settings->dsn);
        self::assertSame('Europe/Berlin', $settings->timeZone()->getName());
    }
}
