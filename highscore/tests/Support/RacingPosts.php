<?php

// SPDX-License-Identifier: MIT
// Sends each of several entry forms twice at the same moment: both requests are written on two
// connections before either answer is read.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class RacingPosts
{
    /**
     * Fetches $pairs fresh forms from the submission address and sends each one twice at once.
     * @return list<array{int, int}> the two statuses of each pair, the lower first
     */
    public static function run(int $port, string $submission, int $pairs, bool $tls = false): array
    {
        $host = '127.0.0.1';
        $result = [];
        for ($i = 0; $i < $pairs; ++$i) {
            $form = self::exchange($host, $port, ["GET $submission HTTP/1.0\r\nHost: $host:$port\r\n\r\n"], $tls);
            preg_match('/name="formular" value="([^"]+)"/', $form[0], $m);
            $body = http_build_query(['formular' => $m[1] ?? '', 'name' => "Doppelt $i"]);
            $post = "POST /morvelt/index.php HTTP/1.0\r\nHost: $host:$port\r\n"
                . "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " . strlen($body)
                . "\r\n\r\n" . $body;
            $statuses = array_map(
                fn (string $answer): int => preg_match('#^HTTP/\S+ (\d{3})#', $answer, $s) === 1 ? (int)$s[1] : 0,
                self::exchange($host, $port, [$post, $post], $tls)
            );
            sort($statuses);
            $result[] = $statuses;
        }
        return $result;
    }

    /**
     * Writes every request on a connection of its own (over TLS, unchecked, with $tls), then
     * reads every answer to its end.
     * @param list<string> $requests
     * @return list<string>
     */
    public static function exchange(string $host, int $port, array $requests, bool $tls = false): array
    {
        $sockets = [];
        $context = stream_context_create(['ssl' => ['verify_peer' => false, 'verify_peer_name' => false]]);
        foreach ($requests as $request) {
            $socket = stream_socket_client(
                ($tls ? 'tls' : 'tcp') . "://$host:$port",
                $errno,
                $error,
                30,
                STREAM_CLIENT_CONNECT,
                $context
            );
            if ($socket === false) {
                throw new \RuntimeException("cannot connect to $host:$port: $error");
            }
            $sockets[] = $socket;
        }
        foreach ($sockets as $k => $socket) {
            fwrite($socket, $requests[$k]);
        }
        $answers = [];
        foreach ($sockets as $socket) {
            stream_set_timeout($socket, 60);
            $answers[] = (string)stream_get_contents($socket);
            fclose($socket);
        }
        return $answers;
    }
}
