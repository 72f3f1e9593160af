<?php
// SPDX-License-Identifier: MIT
// Fills a highscore database with N entries for the benchmark, in one transaction.
// Usage: php highscore-fill.php SQLITE_FILE N
declare(strict_types=1);

require __DIR__ . '/../highscore/src/bootstrap.php';

[, $file, $n] = $argv;
Morvelt\Highscore\Storage::open('sqlite:' . $file)->count(); // makes the schema
$db = new PDO('sqlite:' . $file, null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$db->exec('BEGIN');
$insert = $db->prepare('INSERT INTO entries (name, score, position, created_at, form_nonce) VALUES (?, ?, ?, ?, ?)');
mt_srand(1);
for ($i = 0; $i < (int)$n; ++$i) {
    $foods = mt_rand(1, 200);
    $insert->execute([sprintf('Spieler %05d', $i), $foods * mt_rand(1, 9), 10 + $foods, 1_800_000_000 + $i, bin2hex(random_bytes(16))]);
}
// Stored past the page: the state of the table changes as with an entry through the page.
$db->exec("UPDATE meta SET value = (SELECT CAST(MAX(id) AS VARCHAR(20)) FROM entries) WHERE name = 'table_version'");
$db->exec('COMMIT');
