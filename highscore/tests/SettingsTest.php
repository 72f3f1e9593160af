<?php

// SPDX-License-Identifier: MIT
// The settings file as a host writes it: values with ";", quotes and spaces come through whole.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\HostError;
use Morvelt\Highscore\Settings;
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

    /** Each load reads the file as it is: a change shows at the next request, a removal fails it. */
    public function testEachLoadReadsTheFile(): void
    {
        $dir = new TempDir();
        $file = $dir->path . '/settings.ini';
        $write = fn(int $rows): int|false
            => file_put_contents($file, 'score_salt_hex = ' . bin2hex('Mv9#kT2q!') . "\ntable_rows = $rows\n");
        putenv(Settings::ENV . '=' . $file);
        try {
            $write(11);
            self::assertSame(11, Settings::load()->tableRows);
            $write(12);
            self::assertSame(12, Settings::load()->tableRows);
            unlink($file);
            $this->expectException(HostError::class);
            Settings::load();
        } finally {
            putenv(Settings::ENV);
            $dir->remove();
        }
    }

    /** The salt the repository builds with (cmake/Highscore.cmake) is known as such, and no other. */
    public function testTheRepositorysSaltIsRecognised(): void
    {
        $cmake = (string)file_get_contents(__DIR__ . '/../../cmake/Highscore.cmake');
        self::assertSame(1, preg_match('/^set\(MORVELT_SCORE_SALT "([ -~]{9})"$/m', $cmake, $m));
        $recognised = fn (string $salt): bool
            => Settings::fromArray(['score_salt_hex' => bin2hex($salt)], '/')->hasRepositorySalt();
        self::assertTrue($recognised($m[1]));
        self::assertFalse($recognised('Mv9#kT2q?'));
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
