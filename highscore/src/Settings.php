<?php

// SPDX-License-Identifier: MIT
// The page's settings: read at each request from an ini file outside the web root.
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
        public readonly string $timeZoneName,
    ) {
    }

    private ?\DateTimeZone $timeZone = null;

    /** The zone of the table's dates, made when a table is rendered: loading its rules costs more than a request's queries. */
    public function timeZone(): \DateTimeZone
    {
        return $this->timeZone ??= new \DateTimeZone($this->timeZoneName);
    }

    /** The names a settings file may hold. */
    public const NAMES = ['score_salt_hex', 'database_path', 'database_dsn', 'database_user', 'database_password',
        'entries_per_hour', 'table_rows', 'timezone'];

    /**
     * The SHA-256 of the salt that the game's repository builds with (cmake/Highscore.cmake),
     * which anyone can read: a page with that salt takes forged entries from anyone.
     */
    private const REPOSITORY_SALT_SHA256 = '4b0b0f61d2c351a7bd5f95da4c93b21009cce7eb33dbfee06c0e6376d3d6efc6';

    /**
     * The settings file named by the environment (or by the web server's parameter of that
     * name), or settings.ini beside the code, read at each request.
     * @throws HostError naming the file or each wrong setting
     */
    public static function load(): self
    {
        $path = getenv(self::ENV);
        if ($path === false || $path === '') {
            $path = dirname(__DIR__) . '/settings.ini';
        }
        return self::read($path);
    }

    /** Whether the salt is the repository's, known to everyone. */
    public function hasRepositorySalt(): bool
    {
        return hash_equals(self::REPOSITORY_SALT_SHA256, hash('sha256', $this->salt));
    }

    /** @throws HostError naming the file or each wrong setting */
    private static function read(string $path): self
    {
        $text = @file_get_contents($path);
        if ($text === false) {
            $error = error_get_last();
            throw new HostError(sprintf(
                'cannot read the settings file %s (%s%s) as user %s',
                $path,
                self::ENV . (getenv(self::ENV) ? ' names it' : ' is not set, so the file beside the code'),
                $error === null ? '' : ': ' . preg_replace('/^\w+\(.*?\): /', '', $error['message']),
                (posix_getpwuid(posix_geteuid()) ?: ['name' => posix_geteuid()])['name']
            ));
        }
        return self::fromArray(self::parse($text, $path), dirname($path));
    }

    /**
     * Reads "name = value" lines. A value runs to the end of its line and is taken as it is; in
     * double quotes it may begin or end with spaces, and nothing between the first and the last
     * quote is special (";", "\"", "\\" included). Lines starting with ";" or "#" are comments.
     * @return array<string, string>
     * @throws HostError with one line for each line or setting that is wrong
     */
    public static function parse(string $text, string $path): array
    {
        $values = [];
        $errors = [];
        // One pass over the file: every line that is not blank, a comment or a [section].
        preg_match_all(
            '/^[ \t]*+(?![;#\r\n]|\[[^\]\r\n]*\][ \t]*$)([^\r\n]*?)[ \t]*\r?$/m',
            $text,
            $found,
            PREG_OFFSET_CAPTURE
        );
        foreach ($found[1] as [$line, $offset]) {
            $number = substr_count($text, "\n", 0, $offset) + 1;
            if (preg_match('/^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*)$/sD', $line, $m) !== 1) {
                $errors[] = sprintf('settings file %s, line %d: not of the form name = value', $path, $number);
                continue;
            }
            [, $name, $value] = $m;
            if (!in_array($name, self::NAMES, true)) {
                $errors[] = sprintf(
                    'settings file %s, line %d: unknown setting %s (known: %s)',
                    $path,
                    $number,
                    $name,
                    implode(', ', self::NAMES)
                );
                continue;
            }
            if (array_key_exists($name, $values)) {
                $errors[] = sprintf('settings file %s, line %d: %s is set a second time', $path, $number, $name);
                continue;
            }
            if (str_starts_with($value, '"')) {
                if (strlen($value) < 2 || !str_ends_with($value, '"')) {
                    $errors[] = sprintf(
                        'settings file %s, line %d: the value of %s opens a quote that the line does not close',
                        $path,
                        $number,
                        $name
                    );
                    continue;
                }
                $value = substr($value, 1, -1);
            }
            $values[$name] = $value;
        }
        if ($errors !== []) {
            throw HostError::lines($errors);
        }
        return $values;
    }

    /**
     * @param array<string, mixed> $v  relative database paths are taken from $baseDir
     * @throws HostError with one line for each wrong setting
     */
    public static function fromArray(array $v, string $baseDir): self
    {
        $errors = [];
        // The salt is written as hex so that no character of it needs quoting in the file.
        $hex = (string)($v['score_salt_hex'] ?? '');
        $salt = preg_match('/^(?:[0-9a-fA-F]{2}){9}$/', $hex) === 1 ? hex2bin($hex) : '';
        if ($salt === '' || preg_match('/^[ -~]{9}$/', $salt) !== 1) {
            $errors[] = 'setting score_salt_hex: must hold the 9 printable ASCII characters of the game\'s salt '
                . 'as 18 hex digits';
        }
        $dsn = (string)($v['database_dsn'] ?? '');
        if ($dsn === '') {
            $file = (string)($v['database_path'] ?? 'data/highscore.sqlite');
            if ($file === '') {
                $errors[] = 'setting database_path: is empty; give the SQLite file, '
                    . 'e.g. /var/lib/morvelt-highscore/highscore.sqlite';
            } elseif ($file[0] !== '/') {
                $file = $baseDir . '/' . $file;
            }
            $dsn = 'sqlite:' . $file;
        } elseif (!str_starts_with($dsn, 'pgsql:') && !str_starts_with($dsn, 'sqlite:')) {
            $errors[] = 'setting database_dsn: must begin with pgsql: (or sqlite:), '
                . 'e.g. "pgsql:host=127.0.0.1;dbname=morvelt"';
        }
        $entries = self::number($v, 'entries_per_hour', 20, 1, 1000000, $errors);
        $rows = self::number($v, 'table_rows', 100, 1, 10000, $errors);
        $zoneName = (string)($v['timezone'] ?? 'Europe/Berlin');
        if (!self::isTimeZone($zoneName)) {
            $errors[] = sprintf('setting timezone: %s is no time zone; give one such as Europe/Berlin', $zoneName);
        }
        if ($errors !== []) {
            throw HostError::lines($errors);
        }
        return new self(
            $salt,
            $dsn,
            isset($v['database_user']) && $v['database_user'] !== '' ? (string)$v['database_user'] : null,
            isset($v['database_password']) && $v['database_password'] !== '' ? (string)$v['database_password'] : null,
            $entries,
            $rows,
            $zoneName,
        );
    }

    /**
     * Whether DateTimeZone takes this name. A name of the time zone database is looked up in its
     * index, without reading the zone's rules: date.timezone takes only such names (the setting
     * is put back at once). Anything else (an offset such as +01:00, an abbreviation) is tried as
     * DateTimeZone itself.
     */
    private static function isTimeZone(string $name): bool
    {
        $known = @ini_set('date.timezone', $name) !== false;
        ini_restore('date.timezone');
        if ($known) {
            return true;
        }
        try {
            new \DateTimeZone($name);
            return true;
        } catch (\Exception) {
            return false;
        }
    }

    /**
     * @param array<string, mixed> $v
     * @param list<string> $errors
     */
    private static function number(array $v, string $key, int $default, int $min, int $max, array &$errors): int
    {
        if (!isset($v[$key]) || $v[$key] === '') {
            return $default;
        }
        $n = filter_var($v[$key], FILTER_VALIDATE_INT, ['options' => ['min_range' => $min, 'max_range' => $max]]);
        if ($n === false) {
            $errors[] = "setting $key: must be a whole number from $min to $max";
            return $default;
        }
        return $n;
    }

    /** Keeps the salt out of var_dump and print_r. */
    public function __debugInfo(): array
    {
        return ['dsn' => $this->dsn, 'entriesPerHour' => $this->entriesPerHour, 'tableRows' => $this->tableRows,
            'timeZone' => $this->timeZoneName];
    }
}
