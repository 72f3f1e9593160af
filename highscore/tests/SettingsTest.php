<?php
// SPDX-License-Identifier: MIT
// The settings file as a host writes it: values with ";", quotes and spaces come through whole.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Settings;
use PHPUnit\Framework\TestCase;

final class SettingsTest extends TestCase
{
    /** @return array<string, array{string, string, string}> line, setting, value read */
    public static function lines(): array
    {
        return [
            'DSN without quotes' => ['database_dsn = pgsql:host=127.0.0.1;port=5432;dbname=morvelt', 'database_dsn', 'pgsql:host=127.0.0.1;port=5432;dbname=morvelt'],
            'DSN in quotes' => ['database_dsn = "pgsql:host=127.0.0.1;dbname=morvelt"', 'database_dsn', 'pgsql:host=127.0.0.1;dbname=morvelt'],
            'password with quotes, semicolon and backslash' => ['database_password = "a"b;c\\"d\\"', 'database_password', 'a"b;c\\"d\\'],
            'password with spaces at its ends' => ['database_password = "  two spaces  "', 'database_password', '  two spaces  '],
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

    public function testTheExampleFileReadsAsItIsShipped(): void
    {
        $values = Settings::parse((string)file_get_contents(__DIR__ . '/../settings.example.ini'), 'settings.example.ini');
        self::assertSame('/var/lib/morvelt-highscore/highscore.sqlite', $values['database_path']);
        $values['score_salt_hex'] = bin2hex('Mv9#kT2q!');
        $settings = Settings::fromArray($values, '/etc/morvelt');
        self::assertSame('sqlite:/var/lib/morvelt-highscore/highscore.sqlite', $settings->dsn);
        self::assertSame('Europe/Berlin', $settings->timeZone->getName());
    }
}
