<?php
// SPDX-License-Identifier: MIT
// The page's settings: read once per request from an ini file outside the web root.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Settings
{
    public const ENV = 'MORVELT_HIGHSCORE_SETTINGS';

    private function __construct(
        public readonly string $salt,
        public readonly string $dsn,
        public readonly ?string $user,
        public readonly ?string $password,
        public readonly int $entriesPerHour,
        public readonly int $tableRows,
        public readonly \DateTimeZone $timeZone,
    ) {
    }

    /** The settings file named by the environment, or settings.ini beside the code. */
    public static function load(): self
    {
        $path = getenv(self::ENV);
        if ($path === false || $path === '') {
            $path = dirname(__DIR__) . '/settings.ini';
        }
        $values = @parse_ini_file($path, false, INI_SCANNER_RAW);
        if ($values === false) {
            throw new \RuntimeException('settings file missing or unreadable');
        }
        return self::fromArray($values, dirname($path));
    }

    /** @param array<string, mixed> $v  relative database paths are taken from $baseDir */
    public static function fromArray(array $v, string $baseDir): self
    {
        // The salt is written as hex so that no character of it needs quoting in the file.
        $hex = (string)($v['score_salt_hex'] ?? '');
        $salt = preg_match('/^(?:[0-9a-fA-F]{2}){9}$/', $hex) === 1 ? hex2bin($hex) : '';
        if ($salt === '' || preg_match('/^[ -~]{9}$/', $salt) !== 1) {
            throw new \RuntimeException('score_salt_hex must hold 9 printable ASCII characters');
        }
        $dsn = (string)($v['database_dsn'] ?? '');
        if ($dsn === '') {
            $file = (string)($v['database_path'] ?? 'data/highscore.sqlite');
            if ($file[0] !== '/') {
                $file = $baseDir . '/' . $file;
            }
            $dsn = 'sqlite:' . $file;
        }
        return new self(
            $salt,
            $dsn,
            isset($v['database_user']) && $v['database_user'] !== '' ? (string)$v['database_user'] : null,
            isset($v['database_password']) && $v['database_password'] !== '' ? (string)$v['database_password'] : null,
            self::number($v, 'entries_per_hour', 20, 1, 1000000),
            self::number($v, 'table_rows', 100, 1, 10000),
            new \DateTimeZone((string)($v['timezone'] ?? 'Europe/Berlin')),
        );
    }

    /** @param array<string, mixed> $v */
    private static function number(array $v, string $key, int $default, int $min, int $max): int
    {
        if (!isset($v[$key]) || $v[$key] === '') {
            return $default;
        }
        $n = filter_var($v[$key], FILTER_VALIDATE_INT, ['options' => ['min_range' => $min, 'max_range' => $max]]);
        if ($n === false) {
            throw new \RuntimeException("$key must be a whole number from $min to $max");
        }
        return $n;
    }

    /** Keeps the salt out of var_dump and print_r. */
    public function __debugInfo(): array
    {
        return ['dsn' => $this->dsn, 'entriesPerHour' => $this->entriesPerHour, 'tableRows' => $this->tableRows];
    }
}
