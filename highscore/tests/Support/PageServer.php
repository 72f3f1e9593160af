<?php

// SPDX-License-Identifier: MIT
// The page on PHP's built-in server on 127.0.0.1, with a settings file of the test's own, and
// with the real clock or with one that the test sets (setClock).
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class PageServer
{
    /** @var resource */
    private $process;
    public readonly int $port;
    public readonly string $log;
    private ?string $clock = null;

    /** With $now given, the page's clock stands at that time until setClock moves it. */
    public function __construct(string $settingsFile, int $workers = 1, ?string $root = null, ?int $now = null)
    {
        $this->port = self::freePort();
        $this->log = dirname($settingsFile) . '/server.log';
        $env = getenv() + [];
        $env['MORVELT_HIGHSCORE_SETTINGS'] = $settingsFile;
        $env['PHP_CLI_SERVER_WORKERS'] = (string)$workers;
        $root ??= dirname(__DIR__, 2) . '/public';
        $command = ['php', '-d', 'variables_order=EGPCS', '-S', '127.0.0.1:' . $this->port, '-t', $root];
        if ($now !== null) {
            $this->clock = dirname($settingsFile) . '/clock';
            $this->setClock($now);
            $env['MORVELT_TEST_CLOCK'] = $this->clock;
            $command[] = __DIR__ . '/clock-router.php';
        }
        $this->process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', $this->log, 'a'],
            2 => ['file', $this->log, 'a']], $pipes, null, $env);
        $deadline = microtime(true) + 30;
        while (microtime(true) < $deadline) {
            $socket = @stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $error, 1);
            if ($socket !== false) {
                fclose($socket);
                return;
            }
            usleep(50000);
        }
        $this->stop();
        throw new \RuntimeException('the built-in server did not start: ' . @file_get_contents($this->log));
    }

    /** Sets the page's clock; only for a server started with a time. */
    public function setClock(int $now): void
    {
        if ($this->clock === null) {
            throw new \LogicException('this server runs on the real clock');
        }
        file_put_contents($this->clock . '.new', (string)$now);
        rename($this->clock . '.new', $this->clock);
    }

    public static function freePort(): int
    {
        $server = stream_socket_server('tcp://127.0.0.1:0');
        $name = stream_socket_get_name($server, false);
        fclose($server);
        return (int)substr($name, strrpos($name, ':') + 1);
    }

    public function url(string $path = '/morvelt/index.php'): string
    {
        return 'http://127.0.0.1:' . $this->port . $path;
    }

    /**
     * One request; answers with status, headers (lower-case names) and body. Redirects are not
     * followed. Status 0 stands for a connection closed without an answer, where that may happen.
     * $headers are more request header lines, each ending in CRLF.
     * @param array<string, string>|string|null $form
     * @return array{status: int, headers: array<string, string>, body: string}
     */
    public function request(
        string $method,
        string $pathAndQuery,
        array|string|null $form = null,
        bool $mayGoUnanswered = false,
        string $headers = ''
    ): array {
        $answer = self::fetch($this->url($pathAndQuery), $method, $form, $headers);
        if ($answer === null && $mayGoUnanswered) {
            return ['status' => 0, 'headers' => [], 'body' => ''];
        }
        if ($answer === null) {
            throw new \RuntimeException("no answer to $method $pathAndQuery");
        }
        return $answer;
    }

    /**
     * One request to any address, the form sent URL-encoded; null when nothing answered.
     * @param array<string, string>|string|null $form
     * @return array{status: int, headers: array<string, string>, body: string}|null
     */
    public static function fetch(
        string $url,
        string $method,
        array|string|null $form = null,
        string $headers = ''
    ): ?array {
        $options = ['method' => $method, 'ignore_errors' => true, 'follow_location' => 0, 'timeout' => 60,
            'protocol_version' => 1.0, 'header' => "Connection: close\r\n" . $headers];
        if ($form !== null) {
            $options['header'] .= "Content-Type: application/x-www-form-urlencoded\r\n";
            $options['content'] = is_string($form) ? $form : http_build_query($form);
        }
        // The deployments' certificate is made by the test for 127.0.0.1 alone.
        $tls = ['verify_peer' => false, 'verify_peer_name' => false];
        $body = @file_get_contents($url, false, stream_context_create(['http' => $options, 'ssl' => $tls]));
        if ($body === false) {
            return null;
        }
        $status = 0;
        $received = [];
        foreach ($http_response_header as $line) {
            if (preg_match('#^HTTP/\S+ (\d{3})#', $line, $m) === 1) {
                $status = (int)$m[1];
            } elseif (str_contains($line, ':')) {
                [$k, $v] = explode(':', $line, 2);
                $received[strtolower(trim($k))] = trim($v);
            }
        }
        return ['status' => $status, 'headers' => $received, 'body' => $body];
    }

    /** The one-time token of an entry form, or null when the page holds none. */
    public static function formToken(string $html): ?string
    {
        return preg_match('/name="formular" value="([^"]+)"/', $html, $m) === 1 ? $m[1] : null;
    }

    public function stop(): void
    {
        if (is_resource($this->process)) {
            // The server runs its workers in its own process group only when asked; stop them all.
            $status = proc_get_status($this->process);
            if ($status['running']) {
                exec('pkill -TERM -P ' . (int)$status['pid']);
                proc_terminate($this->process);
            }
            proc_close($this->process);
        }
    }
}
