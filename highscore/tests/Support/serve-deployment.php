<?php

// SPDX-License-Identifier: MIT
// Runs one deployment of the page (see Deployment) until its standard input ends, for tests
// outside PHPUnit. Prints the page's address as the game hands it over (http, which the site
// sends on to https) and its settings file, one a line, once it serves.
// Usage: serve-deployment.php nginx|apache sqlite|pgsql SALT_HEX < HOLD
declare(strict_types=1);

require __DIR__ . '/../../src/bootstrap.php';
foreach (['TempDir', 'Postgres', 'PageServer', 'Deployment'] as $support) {
    require __DIR__ . "/$support.php";
}

[, $server, $database, $saltHex] = $argv;
$deployment = new Morvelt\Highscore\Tests\Deployment($server, $database, (string)hex2bin($saltHex));
try {
    echo $deployment->httpUrl(), "\n", $deployment->settings, "\n";
    while (fgets(STDIN) !== false) {
        // waits for the end of its input
    }
    fwrite(STDERR, $deployment->errorLog());
} finally {
    $deployment->stop();
}
