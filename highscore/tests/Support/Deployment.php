<?php

// SPDX-License-Identifier: MIT
// The page as a host runs it: a copy of highscore/ made as the README says, PHP-FPM with Debian's
// php.ini, and nginx or Apache (proxy_fcgi) in front, each a process of its own with its
// configuration in a temporary folder, listening on 127.0.0.1 only. The database is SQLite in
// its own data folder, or a PostgreSQL server with password (SCRAM) authentication over TCP.
// Run as root, FPM's and the web server's workers are www-data, as on a Debian host.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class Deployment
{
    /** A password with the characters a settings file used to trip over. */
    public const DB_PASSWORD = 'p"w;d = #x\\';

    public readonly TempDir $dir;
    public readonly int $port;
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
     * @param list<string> $floors  paths of more PHP scripts that nginx hands to FPM as it does
     *                              index.php (a benchmark's floors); Apache hands every script to FPM
     */
    public function __construct(
        public readonly string $server,
        public readonly string $database,
        string $salt,
        int $workers = 2,
        private readonly array $floors = []
    ) {
        $this->dir = new TempDir(0755);
        $root = posix_geteuid() === 0;
        $this->user = $root ? 'www-data' : (string)posix_getpwuid(posix_geteuid())['name'];
        $this->port = PageServer::freePort();
        try {
            $this->app = $this->dir->path . '/srv/morvelt-highscore';
            $this->dataDir = $this->dir->path . '/var/lib/morvelt-highscore';
            $this->settings = $this->dir->path . '/etc/morvelt/highscore.ini';
            $this->install($salt, $root);
            $this->startFpm($workers);
            $server === 'nginx' ? $this->startNginx($workers) : $this->startApache();
            $this->waitForPort();
        } catch (\Throwable $e) {
            $this->stop();
            throw $e;
        }
    }

    public function url(string $path = '/morvelt/index.php'): string
    {
        return 'http://127.0.0.1:' . $this->port . $path;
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

    /** Restarts PostgreSQL under the running page (fast shutdown: open connections are cut). */
    public function restartPostgres(): void
    {
        $this->postgres?->restart();
    }

    /** The hosting steps of the README, with this folder in place of / and the page's own settings. */
    private function install(string $salt, bool $root): void
    {
        $src = dirname(__DIR__, 2);
        $d = $this->dir->path;
        umask(022); // a root shell's, as the README's commands expect it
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
    }

    private function startFpm(int $workers): void
    {
        $d = $this->dir->path;
        file_put_contents("$d/fpm.conf", "[global]\npid = $d/fpm.pid\nerror_log = $d/fpm.log\ndaemonize = no\n\n"
            . "[www]\nuser = {$this->user}\ngroup = {$this->user}\nlisten = $d/fpm.sock\nlisten.mode = 0666\n"
            . "pm = static\npm.max_children = $workers\n"
            . "env[MORVELT_HIGHSCORE_SETTINGS] = {$this->settings}\n");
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

    private function startNginx(int $workers): void
    {
        $d = $this->dir->path;
        mkdir("$d/nginx");
        $this->sh(
            'cp -r /etc/nginx/snippets /etc/nginx/fastcgi.conf /etc/nginx/mime.types ' . escapeshellarg("$d/nginx/")
        );
        $site = $this->substitute(self::readmeBlock('nginx'), ['listen 80;' => "listen 127.0.0.1:{$this->port};",
            'unix:/run/php/php8.2-fpm.sock' => "unix:$d/fpm.sock"]);
        foreach ($this->floors as $floor) {
            $site = preg_replace_callback(
                '#\n(\s*)location = /morvelt/index\.php \{.*?\n\1\}#s',
                fn (array $m): string => $m[0] . str_replace('/morvelt/index.php', $floor, $m[0]),
                $site,
                1
            );
        }
        $temp = '';
        foreach (['client_body', 'fastcgi', 'proxy', 'uwsgi', 'scgi'] as $kind) {
            $temp .= "    {$kind}_temp_path $d/nginx/$kind;\n";
        }
        file_put_contents("$d/nginx/nginx.conf", (posix_geteuid() === 0 ? "user www-data;\n" : '')
            . "daemon off;\nworker_processes $workers;\npid $d/nginx.pid;\nerror_log $d/nginx-error.log;\n"
            . "events { worker_connections 512; }\nhttp {\n    include mime.types;\n"
            . "    default_type application/octet-stream;\n"
            . "    access_log off;\n$temp$site\n}\n");
        $this->spawn(['/usr/sbin/nginx', '-p', "$d/nginx", '-c', "$d/nginx/nginx.conf"], "$d/nginx.out");
    }

    private function startApache(): void
    {
        $d = $this->dir->path;
        mkdir("$d/apache");
        $fpm = str_replace(
            'unix:/run/php/php8.2-fpm.sock',
            "unix:$d/fpm.sock",
            (string)file_get_contents('/etc/apache2/conf-available/php8.2-fpm.conf')
        );
        file_put_contents("$d/apache/php8.2-fpm.conf", $fpm);
        $site = $this->substitute(
            self::readmeBlock('Apache'),
            ['<VirtualHost *:80>' => "<VirtualHost 127.0.0.1:{$this->port}>"]
        );
        $modules = '';
        foreach (['mpm_event', 'authz_core', 'dir', 'mime', 'proxy', 'proxy_fcgi', 'setenvif', 'unixd'] as $m) {
            if (is_file("/usr/lib/apache2/modules/mod_$m.so")) {
                $modules .= "LoadModule {$m}_module /usr/lib/apache2/modules/mod_$m.so\n";
            }
        }
        file_put_contents("$d/apache/apache2.conf", "ServerRoot $d/apache\nServerName 127.0.0.1\n"
            . "DefaultRuntimeDir $d/apache\n"
            . "PidFile $d/apache.pid\nMutex file:$d/apache\nListen 127.0.0.1:{$this->port}\n$modules"
            . (posix_geteuid() === 0 ? "User www-data\nGroup www-data\n" : '')
            . "ErrorLog $d/apache-error.log\nLogLevel warn\nTypesConfig /etc/mime.types\n"
            . "StartServers 1\nServerLimit 2\nThreadsPerChild 25\nMaxRequestWorkers 50\n"
            . "<Directory />\n    Require all denied\n    AllowOverride None\n</Directory>\n"
            . "Include $d/apache/php8.2-fpm.conf\n$site\n");
        $this->spawn(['/usr/sbin/apache2', '-f', "$d/apache/apache2.conf", '-DFOREGROUND'], "$d/apache.out");
    }

    /** The README's paths replaced by this folder's, and the given replacements made; each must apply. */
    private function substitute(string $block, array $replace): string
    {
        $replace['/srv/morvelt-highscore'] = $this->app;
        foreach ($replace as $from => $to) {
            if (!str_contains($block, $from)) {
                throw new \RuntimeException("the README's $this->server configuration has no \"$from\"");
            }
            $block = str_replace($from, $to, $block);
        }
        return $block;
    }

    /** The configuration the README gives for a server: the first code block after its heading line. */
    public static function readmeBlock(string $heading): string
    {
        $readme = (string)file_get_contents(dirname(__DIR__, 3) . '/README.md');
        if (preg_match('/^' . preg_quote($heading, '/') . '\b[^\n]*:\n\n```\n(.*?)```/ms', $readme, $m) !== 1) {
            throw new \RuntimeException("the README gives no $heading configuration");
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
