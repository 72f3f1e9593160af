<?php
// SPDX-License-Identifier: MIT
// Benchmark of the highscore page as hosts run it: nginx in front of PHP-FPM (Debian's php.ini,
// OPcache on), on SQLite and on PostgreSQL with password authentication over TCP. Measures
// requests per second for the table (10,000 entries stored, the best 100 shown) and for a
// submission lookup, each against the runtime's floor: a PHP script that only prints the same
// bytes through the same server, measured in turns with it. Appends the goal lines to the file
// named by MORVELT_BENCH_GOALS. Uses wrk; DURATION (seconds per measurement), ROUNDS (pairs of
// page and floor) and WORKERS may be set.
declare(strict_types=1);

require __DIR__ . '/../highscore/src/bootstrap.php';
foreach (['TempDir', 'Postgres', 'PageServer', 'Deployment'] as $support) {
    require __DIR__ . "/../highscore/tests/Support/$support.php";
}

use Morvelt\Highscore\Storage;
use Morvelt\Highscore\Tests\Deployment;

const SALT = 'Bench#42x';
$duration = (int)(getenv('DURATION') ?: 3);
/** Pairs of page and floor measured in turns; an odd number, so that the median is one of them. */
define('ROUNDS', max(1, (int)(getenv('ROUNDS') ?: 5)) | 1);
$workers = (int)(getenv('WORKERS') ?: 4);
$goals = (string)getenv('MORVELT_BENCH_GOALS');

function rps(string $url, int $duration): float
{
    exec('wrk -t 2 -c 8 -d ' . $duration . 's ' . escapeshellarg($url) . ' 2>&1', $out, $status);
    $text = implode("\n", $out);
    if ($status !== 0 || preg_match('/^Requests\/sec:\s+([\d.]+)/m', $text, $m) !== 1) {
        throw new RuntimeException("wrk failed on $url:\n$text");
    }
    if (preg_match('/Non-2xx or 3xx responses: (\d+)/', $text, $bad) === 1) {
        throw new RuntimeException("$url answered {$bad[1]} requests with an error");
    }
    return (float)$m[1];
}

/** Requests per second of the page and of a floor script printing the same bytes; the ratio. */
function measure(Deployment $d, string $label, string $path, string $floorPath, int $duration): float
{
    // Each floor script is written once: OPcache would keep serving an older one.
    $body = file_get_contents($d->url($path));
    file_put_contents($d->app . '/public' . $floorPath, "<?php\necho " . var_export($body, true) . ";\n");
    if (file_get_contents($d->url($floorPath)) !== $body) {
        throw new RuntimeException('the floor script does not print the page');
    }
    rps($d->url($path), 1); // warm-up: OPcache, kept connections
    rps($d->url($floorPath), 1);
    // Page and floor in turns, each pair in the other order than the last, so that a change of
    // the machine's load in between weighs on both; the ratio is the median of the pairs'.
    $ratios = [];
    for ($round = 0; $round < ROUNDS; ++$round) {
        if ($round % 2 === 0) {
            $page = rps($d->url($path), $duration);
            $floor = rps($d->url($floorPath), $duration);
        } else {
            $floor = rps($d->url($floorPath), $duration);
            $page = rps($d->url($path), $duration);
        }
        $ratios[] = $page / $floor;
        printf("%-30s %6d bytes  page %8.1f req/s  floor %8.1f req/s  ratio %.3f\n", $label, strlen($body), $page, $floor, $page / $floor);
    }
    sort($ratios);
    $median = $ratios[intdiv(count($ratios), 2)];
    printf("%-30s median ratio of %d pairs %.3f\n", $label, count($ratios), $median);
    return $median;
}

function fill(Deployment $d, int $n): void
{
    // The page makes its database and schema at the first request, as the web server's user.
    file_get_contents($d->url());
    $db = $d->database === 'pgsql' ? $d->postgres() : new PDO($d->dsn(), null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $db->beginTransaction();
    $insert = $db->prepare('INSERT INTO entries (name, score, position, created_at, form_nonce) VALUES (?, ?, ?, ?, ?)');
    mt_srand(1);
    for ($i = 0; $i < $n; ++$i) {
        $foods = mt_rand(1, 200);
        $insert->execute([sprintf('Spieler %05d', $i), $foods * mt_rand(1, 9), 10 + $foods, 1_800_000_000 + 37 * $i, bin2hex(random_bytes(16))]);
    }
    // Stored past the page: the state of the table changes as with an entry through the page.
    $db->exec("UPDATE meta SET value = (SELECT CAST(MAX(id) AS VARCHAR(20)) FROM entries) WHERE name = 'table_version'");
    if ($d->database === 'pgsql') {
        $db->exec('NOTIFY morvelt_highscore_table'); // what the page's own entries announce at their commit
    }
    $db->commit();
}

$md5 = fn (string $text): string => md5(SALT . $text);
printf("nginx + PHP-FPM (%d workers), wrk: 2 threads, 8 connections, %d pairs of %d s each\n", $workers, ROUNDS, $duration);
$lines = '';
foreach (['sqlite' => 'SQLite', 'pgsql' => 'PostgreSQL'] as $database => $name) {
    $d = new Deployment('nginx', $database, SALT, $workers, ['/morvelt/floor-lookup.php', '/morvelt/floor-table.php']);
    try {
        fill($d, 10000);
        // A late submission: 4770 points at the full field, the last score and position of the lookup.
        $lookup = measure($d, "$name, submission lookup", '/morvelt/index.php?mod=add&punkte=' . $md5('4770') . '&prozent=' . $md5('100'), '/morvelt/floor-lookup.php', $duration);
        $table = measure($d, "$name, table of 10,000", '/morvelt/index.php', '/morvelt/floor-table.php', $duration);
        $lines .= sprintf("highscore %s table / floor\t%.4f\t>=\t0.5\n", $name, $table)
            . sprintf("highscore %s lookup / floor\t%.4f\t>=\t0.5\n", $name, $lookup);
    } finally {
        $d->stop();
    }
}
if ($goals !== '') {
    file_put_contents($goals, $lines, FILE_APPEND);
} else {
    echo $lines;
}
