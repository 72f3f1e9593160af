<?php

// SPDX-License-Identifier: MIT
// One client of the load test: fetches the entry form and sends it, COUNT times in a row.
// Prints one line per entry: the status of the form and of the entry.
declare(strict_types=1);

require __DIR__ . '/PageServer.php';

use Morvelt\Highscore\Tests\PageServer;

[, $port, $count, $client, $address] = $argv;
$context = static fn (array $http) => stream_context_create(['http' => $http + ['ignore_errors' => true,
    'follow_location' => 0, 'timeout' => 120, 'protocol_version' => 1.0]]);
$status = static fn (array $headers): int
    => (int)(preg_match('#^HTTP/\S+ (\d{3})#', $headers[0] ?? '', $m) ? $m[1] : 0);
for ($i = 0; $i < (int)$count; ++$i) {
    $html = @file_get_contents("http://127.0.0.1:$port$address", false, $context([]));
    $formStatus = $html === false ? 0 : $status($http_response_header);
    $token = $html === false ? null : PageServer::formToken($html);
    $body = http_build_query(['formular' => (string)$token, 'name' => sprintf('C%02d-%04d', (int)$client, $i)]);
    $sent = @file_get_contents("http://127.0.0.1:$port/morvelt/index.php", false, $context(['method' => 'POST',
        'header' => "Content-Type: application/x-www-form-urlencoded\r\n", 'content' => $body]));
    echo $formStatus, ' ', $sent === false ? 0 : $status($http_response_header), "\n";
}
