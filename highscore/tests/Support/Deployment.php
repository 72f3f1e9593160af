<?php

// SPDX-License-Identifier: MIT
// The page as a host runs it: a copy of highscore/ made as docs/highscore.md says, PHP-FPM with
// Debian's php.ini and the pool settings of the docs, and nginx or Apache (proxy_fcgi) in front
// with the docs' site configuration (HTTPS with a certificate made here, the port-80 server
// redirecting, the cache), each a process of its own with its configuration in a temporary
// folder, listening on 127.0.0.1 only. The database is SQLite in its own data folder, or a
// PostgreSQL server with password (SCRAM) authentication over TCP. Run as root, FPM's and the
// web server's workers are www-data, as on a Debian host.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class Deployment
{
    /** A password with the characters a settings file used to trip over. */
    public const DB_PASSWORD = 'p"w;d = #x\\';

    public readonly TempDir $dir;
    /** The HTTPS port of the documented site, and the port-80 server's stand-in. */
    public readonly int $port;
    public readonly int $httpPort;
    /**
     * nginx only: the same site without the cache on a port of its own, where a second page
     * with its own salt and database, served by the same pool, answers to SECOND_HOST.
     */
    public readonly int $uncachedPort;
    public const SECOND_HOST = 'b.scores.example.org';
    public readonly ?string $secondSettings;
    public readonly string $app;
    public readonly string $settings;
    public readonly string $dataDir;
    public readonly string $user;
    /** @var list<resource> */
    private array $processes = [];
    private ?Postgres $postgres = null;

    /**
     * @param 'nginx'|'apache' $server
     * @param 'sqlite'|'pgsql' $database
     * @param ?int $workers           FPM's children; null for the number the docs give
     * @param list<string> $floors      paths of more PHP scripts that nginx hands to FPM as it does
     *                                  index.php, without the cache (a benchmark's floors); Apache
     *                                  hands every script to FPM
     * @param ?string $secondSalt       the salt of a second page (nginx only)
     */
    public function __construct(
        public readonly string $server,
        public readonly string $database,
        string $salt,
        ?int $workers = 2,
        private readonly array $floors = [],
        ?string $secondSalt = null
    ) {
        $this->dir = new TempDir(0755);
        $root = posix_geteuid() === 0;
        $this->user = $root ? 'www-data' : (string)posix_getpwuid(posix_geteuid())['name'];
        $this->port = PageServer::freePort();
        $this->httpPort = PageServer::freePort();
        $this->uncachedPort = PageServer::freePort();
        try {
            $this->app = $this->dir->path . '/srv/morvelt-highscore';
            $this->dataDir = $this->dir->path . '/var/lib/morvelt-highscore';
            $this->settings = $this->dir->path . '/etc/morvelt/highscore.ini';
            $this->secondSettings = $secondSalt === null ? null : $this->dir->path . '/etc/morvelt/highscore-b.ini';
            $this->install($salt, $root, $secondSalt);
            $this->makeCertificate();
            $this->startFpm($workers);
            $server === 'nginx' ? $this->startNginx() : $this->startApache();
            $this->waitForPort();
        } catch (\Throwable $e) {
            $this->stop();
            throw $e;
        }
    }

    /** An address of the documented site, over HTTPS. */
    public function url(string $path = '/morvelt/index.php', ?int $port = null): string
    {
        return 'https://127.0.0.1:' . ($port ?? $this->port) . $path;
    }

    /** An address of the port-80 server, as the game hands it over. */
    public function httpUrl(string $path = '/morvelt/index.php'): string
    {
        return 'http://127.0.0.1:' . $this->httpPort . $path;
    }

    /** The web server's error log, where PHP-FPM's workers' messages end up. */
    public function errorLog(): string
    {
        return (string)@file_get_contents($this->dir->path . '/' . $this->server . '-error.log')
            . (string)@file_get_contents($this->dir->path . '/fpm.log');
    }

    /** A connection to the page's PostgreSQL database, as its own user. */
    public function postgres(): \PDO
    {
        return new \PDO($this->dsn(), 'morvelt', self::DB_PASSWORD, [\PDO::ATTR_ERRMODE => \PDO::ERRMODE_EXCEPTION]);
    }

    public function dsn(): string
    {
        return $this->database === 'pgsql' ? 'pgsql:host=127.0.0.1;port=' . $this->postgres->port . ';dbname=morvelt'
            : 'sqlite:' . $this->dataDir . '/highscore.sqlite';
    }

    /** Stops PostgreSQL under the running page, or starts it again. */
    public function pausePostgres(bool $paused): void
    {
        $paused ? $this->postgres?->pause() : $this->postgres?->resume();
    }

    /** Runs a tool of the page's bin/ as the web server's user with the page's settings. */
    public function tool(string $name, string ...$args): array
    {
        $command = array_merge([$this->app . '/bin/' . $name], $args);
        if (posix_geteuid() === 0) {
            $command = array_merge(['runuser', '-u', $this->user, '--'], $command);
        }
        $process = proc_open(
            $command,
            [1 => ['pipe', 'w'], 2 => ['pipe', 'w']],
            $pipes,
            '/',
            ['MORVELT_HIGHSCORE_SETTINGS' => $this->settings, 'PATH' => (string)getenv('PATH')]
        );
        $out = (string)stream_get_contents($pipes[1]) . (string)stream_get_contents($pipes[2]);
        fclose($pipes[1]);
        fclose($pipes[2]);
        return [proc_close($process), $out];
    }

    /** Restarts PostgreSQL under the running page (fast shutdown: open connections are cut). */
    public function restartPostgres(): void
    {
        $this->postgres?->restart();
    }

    /** The hosting steps of the docs, with this folder in place of / and the page's own settings. */
    private function install(string $salt, bool $root, ?string $secondSalt): void
    {
        $src = dirname(__DIR__, 2);
        $d = $this->dir->path;
        umask(022); // a root shell's, as the docs' commands expect it
        $owner = $root ? '-o www-data -g www-data ' : '';
        $this->sh('mkdir -p ' . escapeshellarg("$d/srv") . ' ' . escapeshellarg("$d/var/lib"));
        $this->sh('cp -r ' . escapeshellarg($src) . ' ' . escapeshellarg($this->app));
        $this->sh("install -d {$owner}-m 700 " . escapeshellarg($this->dataDir));
        $this->sh('install -d -m 755 ' . escapeshellarg(dirname($this->settings)));
        $this->sh('install -m 640 ' . ($root ? '-g www-data ' : '') . escapeshellarg("$src/settings.example.ini")
            . ' ' . escapeshellarg($this->settings));
        $text = (string)file_get_contents($this->settings);
        $text = preg_replace('/^score_salt_hex =.*$/m', 'score_salt_hex = ' . bin2hex($salt), $text);
        $text = str_replace('/var/lib/morvelt-highscore/', $this->dataDir . '/', $text);
        if ($this->database === 'pgsql') {
            $this->postgres = new Postgres(true, self::DB_PASSWORD);
            // As a host writes it: the DSN without quotes, the password in quotes.
            $text .= "database_dsn = pgsql:host=127.0.0.1;port={$this->postgres->port};dbname=morvelt\n"
                . "database_user = morvelt\ndatabase_password = \"" . self::DB_PASSWORD . "\"\n";
        }
        file_put_contents($this->settings, $text);
        if ($secondSalt !== null) {
            // The second page: its own salt and its own SQLite file or PostgreSQL database.
            $second = preg_replace('/^score_salt_hex =.*$/m', 'score_salt_hex = ' . bin2hex($secondSalt), $text);
            $second = str_replace('/highscore.sqlite', '/highscore-b.sqlite', $second);
            if ($this->database === 'pgsql') {
                $this->postgres->createDatabase('morvelt_b');
                $second = str_replace('dbname=morvelt', 'dbname=morvelt_b', $second);
            }
            $this->sh('install -m 640 ' . ($root ? '-g www-data ' : '') . escapeshellarg($this->settings) . ' '
                . escapeshellarg($this->secondSettings));
            file_put_contents($this->secondSettings, $second);
        }
    }

    /** A certificate for 127.0.0.1, in the place of the one the host fills in; the clients take it unchecked. */
    private function makeCertificate(): void
    {
        $key = openssl_pkey_new(['private_key_type' => OPENSSL_KEYTYPE_EC, 'curve_name' => 'prime256v1']);
        $certificate = openssl_csr_sign(openssl_csr_new(['commonName' => '127.0.0.1'], $key), null, $key, 2);
        openssl_x509_export_to_file($certificate, $this->dir->path . '/tls.pem');
        openssl_pkey_export_to_file($key, $this->dir->path . '/tls.key');
    }

    /** What every site configuration has replaced: the paths and the certificate. */
    private function paths(): array
    {
        return ['/srv/morvelt-highscore' => $this->app,
            '/etc/ssl/certs/scores.example.org.pem' => $this->dir->path . '/tls.pem',
            '/etc/ssl/private/scores.example.org.key' => $this->dir->path . '/tls.key'];
    }

    private function startFpm(?int $workers): void
    {
        $d = $this->dir->path;
        $pool = self::docBlock('/etc/php/8.2/fpm/pool.d/www.conf');
        $pool = self::substitute($pool, ['/etc/morvelt/highscore.ini' => $this->settings], 'FPM pool');
        if ($workers !== null) {
            $pool = preg_replace('/^pm\.max_children = \d+$/m', "pm.max_children = $workers", $pool);
        }
        file_put_contents("$d/fpm.conf", "[global]\npid = $d/fpm.pid\nerror_log = $d/fpm.log\ndaemonize = no\n\n"
            . "[www]\nuser = {$this->user}\ngroup = {$this->user}\nlisten = $d/fpm.sock\nlisten.mode = 0666\n"
            . $pool);
        $this->spawn([self::fpmBinary(), '--nodaemonize', '--fpm-config', "$d/fpm.conf"], "$d/fpm.out");
        $deadline = microtime(true) + 30;
        while (!file_exists("$d/fpm.sock")) {
            if (microtime(true) > $deadline) {
                throw new \RuntimeException(
                    'PHP-FPM did not start: ' . @file_get_contents("$d/fpm.log") . @file_get_contents("$d/fpm.out")
                );
            }
            usleep(20000);
        }
    }

    private function startNginx(): void
    {
        $d = $this->dir->path;
        mkdir("$d/nginx");
        $this->sh(
            'cp -r /etc/nginx/snippets /etc/nginx/fastcgi.conf /etc/nginx/mime.types ' . escapeshellarg("$d/nginx/")
        );
        $site = self::substitute(self::docBlock('/etc/nginx/sites-available/morvelt'), $this->paths() + [
            'listen 80;' => "listen 127.0.0.1:{$this->httpPort};",
            'listen 443 ssl;' => "listen 127.0.0.1:{$this->port} ssl;",
            'return 301 https://$host$request_uri;' => "return 301 https://\$host:{$this->port}\$request_uri;",
            'unix:/run/php/php8.2-fpm.sock' => "unix:$d/fpm.sock",
            '/var/cache/nginx/morvelt' => "$d/nginx/cache",
        ], 'nginx');
        // The HTTPS server without its cache, and the second page, each on a port of its own.
        if (preg_match('/\nserver \{\n    listen 127\.0\.0\.1:\d+ ssl;.*?\n\}\n/s', $site, $m) !== 1) {
            throw new \RuntimeException('the docs\' nginx configuration has no HTTPS server block');
        }
        $uncached = preg_replace('/^.*(fastcgi_cache|fastcgi_no_cache|X-Cache-Status).*\n/m', '', $m[0]);
        $uncached = preg_replace(
            '/listen 127\.0\.0\.1:\d+ ssl;/',
            "listen 127.0.0.1:{$this->uncachedPort} ssl;",
            $uncached
        );
        $servers = [$uncached];
        if ($this->secondSettings !== null) {
            $param = trim(self::docBlock('location = /morvelt/index.php'));
            $servers[] = str_replace(
                ["fastcgi_pass unix:$d/fpm.sock;\n", 'server_name scores.example.org;'],
                ["fastcgi_pass unix:$d/fpm.sock;\n        "
                    . str_replace('/etc/morvelt/highscore-b.ini', $this->secondSettings, $param) . "\n",
                    'server_name ' . self::SECOND_HOST . ';'],
                $uncached
            );
        }
        foreach ($servers as $server) {
            foreach ($this->floors as $floor) {
                $server = preg_replace_callback(
                    '#\n(\s*)location = /morvelt/index\.php \{.*?\n\1\}#s',
                    fn (array $m): string => $m[0] . str_replace('/morvelt/index.php', $floor, $m[0]),
                    $server,
                    1
                );
            }
            $site .= $server;
        }
        $temp = '';
        foreach (['client_body', 'fastcgi', 'proxy', 'uwsgi', 'scgi'] as $kind) {
            $temp .= "    {$kind}_temp_path $d/nginx/$kind;\n";
        }
        // As many workers as the machine has cores, as Debian's nginx.conf says (auto).
        file_put_contents("$d/nginx/nginx.conf", (posix_geteuid() === 0 ? "user www-data;\n" : '')
            . "daemon off;\nworker_processes auto;\npid $d/nginx.pid;\nerror_log $d/nginx-error.log;\n"
            . "events { worker_connections 512; }\nhttp {\n    include mime.types;\n"
            . "    default_type application/octet-stream;\n"
            . "    access_log off;\n$temp$site\n}\n");
        $this->spawn(['/usr/sbin/nginx', '-p', "$d/nginx", '-c', "$d/nginx/nginx.conf"], "$d/nginx.out");
    }

    private function startApache(): void
    {
        $d = $this->dir->path;
        mkdir("$d/apache");
        mkdir("$d/apache/cache");
        if (posix_geteuid() === 0) {
            chown("$d/apache/cache", 'www-data');
        }
        $fpm = str_replace(
            'unix:/run/php/php8.2-fpm.sock',
            "unix:$d/fpm.sock",
            (string)file_get_contents('/etc/apache2/conf-available/php8.2-fpm.conf')
        );
        file_put_contents("$d/apache/php8.2-fpm.conf", $fpm);
        $site = self::substitute(self::docBlock('/etc/apache2/sites-available/morvelt.conf'), $this->paths() + [
            '<VirtualHost *:80>' => "<VirtualHost 127.0.0.1:{$this->httpPort}>",
            '<VirtualHost *:443>' => "<VirtualHost 127.0.0.1:{$this->port}>",
            'https://scores.example.org/' => "https://127.0.0.1:{$this->port}/",
            '/var/cache/apache2/mod_cache_disk' => "$d/apache/cache",
        ], 'Apache');
        $modules = '';
        foreach (
            ['mpm_event', 'authz_core', 'dir', 'mime', 'proxy', 'proxy_fcgi', 'setenvif', 'unixd', 'alias', 'ssl',
            'headers', 'cache', 'cache_disk'] as $m
        ) {
            if (is_file("/usr/lib/apache2/modules/mod_$m.so")) {
                $modules .= "LoadModule {$m}_module /usr/lib/apache2/modules/mod_$m.so\n";
            }
        }
        file_put_contents("$d/apache/apache2.conf", "ServerRoot $d/apache\nServerName 127.0.0.1\n"
            . "DefaultRuntimeDir $d/apache\n"
            . "PidFile $d/apache.pid\nMutex file:$d/apache\nListen 127.0.0.1:{$this->port}\n"
            . "Listen 127.0.0.1:{$this->httpPort}\n$modules"
            . (posix_geteuid() === 0 ? "User www-data\nGroup www-data\n" : '')
            . "ErrorLog $d/apache-error.log\nLogLevel warn\nTypesConfig /etc/mime.types\n"
            . "StartServers 1\nServerLimit 2\nThreadsPerChild 25\nMaxRequestWorkers 50\n"
            . "<Directory />\n    Require all denied\n    AllowOverride None\n</Directory>\n"
            . "Include $d/apache/php8.2-fpm.conf\n$site\n");
        $this->spawn(['/usr/sbin/apache2', '-f', "$d/apache/apache2.conf", '-DFOREGROUND'], "$d/apache.out");
    }

    /** The block with the given replacements made; each must apply. */
    private static function substitute(string $block, array $replace, string $what): string
    {
        foreach ($replace as $from => $to) {
            if (!str_contains($block, $from)) {
                throw new \RuntimeException("the docs' $what configuration has no \"$from\"");
            }
            $block = str_replace($from, $to, $block);
        }
        return $block;
    }

    /**
     * What docs/highscore.md gives for a file: the code block after the paragraph that names it
     * in backquotes and ends in a colon.
     */
    public static function docBlock(string $file): string
    {
        $docs = (string)file_get_contents(dirname(__DIR__, 3) . '/docs/highscore.md');
        $pattern = '/`' . preg_quote($file, '/') . '`(?:[^\n]|\n(?!\n))*?:\n\n```\n(.*?)```/s';
        if (preg_match($pattern, $docs, $m) !== 1) {
            throw new \RuntimeException("docs/highscore.md gives no block for $file");
        }
        return $m[1];
    }

    public static function fpmBinary(): string
    {
        foreach (['/usr/sbin/php-fpm8.2'] as $binary) {
            if (is_executable($binary)) {
                return $binary;
            }
        }
        throw new \RuntimeException('PHP-FPM is not installed (Debian package php8.2-fpm)');
    }

    /** @param list<string> $command */
    private function spawn(array $command, string $out): void
    {
        $process = proc_open(
            $command,
            [0 => ['file', '/dev/null', 'r'], 1 => ['file', $out, 'a'], 2 => ['file', $out, 'a']],
            $pipes
        );
        if ($process === false) {
            throw new \RuntimeException('cannot start ' . $command[0]);
        }
        $this->processes[] = $process;
    }

    private function waitForPort(): void
    {
        $deadline = microtime(true) + 30;
        while (microtime(true) < $deadline) {
            foreach ($this->processes as $process) {
                if (!proc_get_status($process)['running']) {
                    throw new \RuntimeException("$this->server or PHP-FPM ended at its start:\n" . $this->errorLog()
                        . @file_get_contents($this->dir->path . "/{$this->server}.out")
                        . @file_get_contents($this->dir->path . '/fpm.out'));
                }
            }
            $socket = @stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $error, 1);
            if ($socket !== false) {
                fclose($socket);
                return;
            }
            usleep(20000);
        }
        throw new \RuntimeException("$this->server did not start listening");
    }

    private function sh(string $command): void
    {
        exec("$command 2>&1", $output, $status);
        if ($status !== 0) {
            throw new \RuntimeException("$command failed:\n" . implode("\n", $output));
        }
    }

    public function stop(): void
    {
        // The web server first, then FPM: each master ends its own workers on SIGTERM.
        foreach (array_reverse($this->processes) as $process) {
            $status = proc_get_status($process);
            if ($status['running']) {
                posix_kill($status['pid'], 15);
            }
            $deadline = microtime(true) + 20;
            while (proc_get_status($process)['running'] && microtime(true) < $deadline) {
                usleep(20000);
            }
            if (proc_get_status($process)['running']) {
                posix_kill($status['pid'], 9);
            }
            proc_close($process);
        }
        $this->processes = [];
        $this->postgres?->stop();
        $this->postgres = null;
        $this->dir->remove();
    }
}
