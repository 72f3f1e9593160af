<?php
// SPDX-License-Identifier: MIT
// Benchmark of the highscore page as docs/highscore.md sets it up: nginx (HTTPS, the microcache
// of the plain table) in front of PHP-FPM with the documented pool, on SQLite and on PostgreSQL
// with password authentication over TCP, 10,000 entries stored. Each figure is a ratio against
// a baseline measured in turns with it in the same run:
// - the plain table through the cache against a static file of the same bytes (8 clients);
// - without the cache, the table and a submission lookup against the PHP floor, a script that
//   prints the same bytes through the same server, at 1 and at 8 clients, for one page and for
//   two pages of two salts served alternately by one pool;
// - the page after an entry (?neu=) at 1,000,000 entries against the same at 10,000;
// - a lookup through the documented configuration against the same without the cache.
// Appends the goal lines to the file named by MORVELT_BENCH_GOALS. Uses wrk; DURATION (seconds
// per measurement), ROUNDS (pairs in turns; the median ratio counts) and WORKERS (FPM's
// children; the docs' number unless set) may be set.
declare(strict_types=1);

require __DIR__ . '/../highscore/src/bootstrap.php';
foreach (['TempDir', 'Postgres', 'PageServer', 'Deployment'] as $support) {
    require __DIR__ . "/../highscore/tests/Support/$support.php";
}

use Morvelt\Highscore\Tests\Deployment;

const SALT = 'Bench#42x';
const SECOND_SALT = 'Bench#43y';
$duration = (int)(getenv('DURATION') ?: 2);
/** Pairs measured in turns; an odd number, so that the median is one of them. */
define('ROUNDS', max(1, (int)(getenv('ROUNDS') ?: 3)) | 1);
$workers = getenv('WORKERS') === false || getenv('WORKERS') === '' ? null : (int)getenv('WORKERS');
$goals = (string)getenv('MORVELT_BENCH_GOALS');

/** A load of wrk's: requests in turn to each [host, path] of its targets, on one port. */
final class Load
{
    /** @param list<array{string, string}> $targets */
    public function __construct(public readonly int $port, public readonly array $targets, public readonly string $label)
    {
    }

    public function rps(int $clients, int $duration): float
    {
        $script = tempnam(sys_get_temp_dir(), 'wrk-') . '.lua';
        $requests = implode(",\n", array_map(
            fn (array $t): string => sprintf('wrk.format("GET", %s, {Host = %s})', json_encode($t[1], JSON_UNESCAPED_SLASHES), json_encode($t[0])),
            $this->targets
        ));
        file_put_contents($script, "local requests = {\n$requests\n}\nlocal i = 0\n"
            . "request = function()\n    i = i % #requests + 1\n    return requests[i]\nend\n");
        $threads = min($clients, 2);
        exec("wrk -t $threads -c $clients -d {$duration}s -s " . escapeshellarg($script)
            . " https://127.0.0.1:{$this->port}/ 2>&1", $out, $status);
        unlink($script);
        $text = implode("\n", $out);
        if ($status !== 0 || preg_match('/^Requests\/sec:\s+([\d.]+)/m', $text, $m) !== 1) {
            throw new RuntimeException("wrk failed on {$this->label}:\n$text");
        }
        if (preg_match('/Non-2xx or 3xx responses: (\d+)/', $text, $bad) === 1) {
            throw new RuntimeException("{$this->label} answered {$bad[1]} requests with an error");
        }
        return (float)$m[1];
    }
}

final class PageServerFetch
{
    public static function get(int $port, string $host, string $path): string
    {
        $context = stream_context_create(['http' => ['header' => "Host: $host\r\nConnection: close\r\n",
            'protocol_version' => 1.0], 'ssl' => ['verify_peer' => false, 'verify_peer_name' => false]]);
        $body = file_get_contents("https://127.0.0.1:$port$path", false, $context);
        if ($body === false) {
            throw new RuntimeException("no answer from $host$path");
        }
        return $body;
    }
}

/** The median over ROUNDS pairs of the ratio of two loads measured in turns, each pair in the other order. */
function ratio(string $label, Load $page, Load $base, int $clients, int $duration): float
{
    $page->rps($clients, 1); // warm-up: OPcache, kept connections, the cache
    $base->rps($clients, 1);
    $ratios = [];
    for ($round = 0; $round < ROUNDS; ++$round) {
        if ($round % 2 === 0) {
            $p = $page->rps($clients, $duration);
            $b = $base->rps($clients, $duration);
        } else {
            $b = $base->rps($clients, $duration);
            $p = $page->rps($clients, $duration);
        }
        $ratios[] = $p / $b;
        printf("  %-58s %2d clients  %9.1f against %9.1f req/s  %.3f\n", $label, $clients, $p, $b, $p / $b);
    }
    sort($ratios);
    $median = $ratios[intdiv(count($ratios), 2)];
    printf("%-60s %2d clients  median of %d: %.3f\n", $label, $clients, count($ratios), $median);
    return $median;
}

/** A PHP script that prints exactly these bytes, at a path nginx hands to FPM. */
function floorScript(Deployment $d, string $path, string $body): void
{
    // Each floor script is written once: OPcache would keep serving an older one.
    file_put_contents($d->app . '/public' . $path, "<?php\necho " . var_export($body, true) . ";\n");
}

/** Stores $n entries past the page, in the database of the settings file given, in one statement. */
function fill(Deployment $d, string $settings, int $n, int $first): void
{
    $ini = (string)file_get_contents($settings);
    $pgsql = preg_match('/^database_dsn = (pgsql:.*)$/m', $ini, $dsn) === 1;
    $db = $pgsql ? new PDO($dsn[1], 'morvelt', Deployment::DB_PASSWORD)
        : new PDO('sqlite:' . (preg_match('/^database_path = (.*)$/m', $ini, $path) === 1 ? $path[1] : ''));
    $db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    // Points and length as games give them: 1 to 200 foods at a level from 1 to 9.
    $last = $first + $n - 1;
    $db->exec($pgsql
        ? "INSERT INTO entries (name, score, position, created_at, form_nonce)
            SELECT 'Spieler ' || i, f * (1 + (i * 7) % 9), 10 + f, 1800000000 + 37 * i, md5(i::text)
            FROM (SELECT i, 1 + (i::bigint * 7919) % 200 AS f FROM generate_series($first, $last) AS i) AS g"
        : "WITH RECURSIVE g(i) AS (SELECT $first UNION ALL SELECT i + 1 FROM g WHERE i < $last)
            INSERT INTO entries (name, score, position, created_at, form_nonce)
            SELECT 'Spieler ' || i, f * (1 + (i * 7) % 9), 10 + f, 1800000000 + 37 * i, printf('%032d', i)
            FROM (SELECT i, 1 + (i * 7919) % 200 AS f FROM g)");
    if ($pgsql) {
        $db->exec('ANALYZE entries');
    }
}

/** An entry through the page's form, with the median score of the first 10,000; its id. */
function enterMedian(Deployment $d, int $port, string $host, string $salt, int $score, int $position): int
{
    $submission = '/morvelt/index.php?mod=add&punkte=' . md5($salt . $score) . '&prozent='
        . md5($salt . Morvelt\Highscore\Tokens::percentText($position, '.'));
    $form = PageServerFetch::get($port, $host, $submission);
    preg_match('/name="formular" value="([^"]+)"/', $form, $m);
    $body = http_build_query(['formular' => $m[1] ?? '', 'name' => 'Mittelfeld']);
    $context = stream_context_create(['http' => ['method' => 'POST', 'follow_location' => 0, 'ignore_errors' => true,
        'header' => "Host: $host\r\nContent-Type: application/x-www-form-urlencoded\r\n", 'content' => $body],
        'ssl' => ['verify_peer' => false, 'verify_peer_name' => false]]);
    file_get_contents("https://127.0.0.1:$port/morvelt/index.php", false, $context);
    foreach ($http_response_header as $line) {
        if (preg_match('/^Location: index\.php\?neu=(\d+)/i', $line, $id) === 1) {
            return (int)$id[1];
        }
    }
    throw new RuntimeException("the entry was not stored:\n" . implode("\n", $http_response_header));
}

printf("nginx + PHP-FPM as docs/highscore.md sets them up, HTTPS, wrk; %d pairs of %d s each\n", ROUNDS, $duration);
$lines = '';
$goal = function (string $label, float $figure, float $min) use (&$lines): void {
    $lines .= sprintf("highscore %s\t%.4f\t>=\t%s\n", $label, $figure, $min);
};
foreach (['sqlite' => 'SQLite', 'pgsql' => 'PostgreSQL'] as $database => $name) {
    $floors = ['/morvelt/floor-table.php', '/morvelt/floor-lookup.php', '/morvelt/floor-table-b.php',
        '/morvelt/floor-lookup-b.php'];
    $d = new Deployment('nginx', $database, SALT, $workers, $floors, SECOND_SALT);
    try {
        $a = '127.0.0.1';
        $b = Deployment::SECOND_HOST;
        // The pages make their databases and schemas at their first requests, as the web server's user.
        PageServerFetch::get($d->uncachedPort, $a, '/morvelt/index.php');
        PageServerFetch::get($d->uncachedPort, $b, '/morvelt/index.php');
        fill($d, $d->settings, 10000, 0);
        fill($d, (string)$d->secondSettings, 10000, 0);
        // A late submission: 4770 points at the full field, the last score and position of the lookup.
        $lookup = '/morvelt/index.php?mod=add&punkte=' . md5(SALT . '4770') . '&prozent=' . md5(SALT . '100');
        $lookupB = '/morvelt/index.php?mod=add&punkte=' . md5(SECOND_SALT . '4770') . '&prozent='
            . md5(SECOND_SALT . '100');
        $table = PageServerFetch::get($d->uncachedPort, $a, '/morvelt/index.php');
        foreach (
            ['/morvelt/floor-table.php' => [$a, '/morvelt/index.php'], '/morvelt/floor-lookup.php' => [$a, $lookup],
            '/morvelt/floor-table-b.php' => [$b, '/morvelt/index.php'], '/morvelt/floor-lookup-b.php' => [$b, $lookupB]]
            as $floor => [$host, $path]
        ) {
            $bytes = PageServerFetch::get($d->uncachedPort, $host, $path);
            if ($path === $lookup || $path === $lookupB) {
                // A form carries a token of its own each time; the floor prints one of the same length.
                $bytes = preg_replace('/name="formular" value="[^"]+"/', 'name="formular" value="' . str_repeat('x', 112)
                    . '"', $bytes);
            }
            floorScript($d, $floor, $bytes);
        }
        file_put_contents($d->app . '/public/morvelt/static-table.html', $table);
        echo "== $name\n";

        $cached = new Load($d->port, [[$a, '/morvelt/index.php']], 'table through the cache');
        $static = new Load($d->port, [[$a, '/morvelt/static-table.html']], 'static file');
        $goal("$name table through the cache / static file, 8 clients", ratio("$name table through the cache / static file", $cached, $static, 8, $duration), 0.8);

        $one = [
            'table' => [new Load($d->uncachedPort, [[$a, '/morvelt/index.php']], 'table'),
                new Load($d->uncachedPort, [[$a, '/morvelt/floor-table.php']], 'floor')],
            'lookup' => [new Load($d->uncachedPort, [[$a, $lookup]], 'lookup'),
                new Load($d->uncachedPort, [[$a, '/morvelt/floor-lookup.php']], 'floor')],
            'table, two salts in one pool' => [
                new Load($d->uncachedPort, [[$a, '/morvelt/index.php'], [$b, '/morvelt/index.php']], 'tables'),
                new Load($d->uncachedPort, [[$a, '/morvelt/floor-table.php'], [$b, '/morvelt/floor-table-b.php']], 'floors')],
            'lookup, two salts in one pool' => [
                new Load($d->uncachedPort, [[$a, $lookup], [$b, $lookupB]], 'lookups'),
                new Load($d->uncachedPort, [[$a, '/morvelt/floor-lookup.php'], [$b, '/morvelt/floor-lookup-b.php']], 'floors')],
        ];
        foreach ($one as $what => [$page, $floor]) {
            foreach ([1, 8] as $clients) {
                $goal("$name $what without the cache / floor, $clients client" . ($clients > 1 ? 's' : ''),
                    ratio("$name $what without the cache / floor", $page, $floor, $clients, $duration), 0.3);
            }
        }
        $goal("$name lookup through the documented configuration / without the cache, 8 clients", ratio(
            "$name lookup as documented / without the cache",
            new Load($d->port, [[$a, $lookup]], 'lookup as documented'),
            new Load($d->uncachedPort, [[$a, $lookup]], 'lookup without the cache'),
            8,
            $duration
        ), 0.9);

        // The page after an entry: page A keeps 10,000 entries, page B gets 1,000,000; each marks
        // an entry of the same score, the median of the first 10,000.
        $median = $database === 'pgsql'
            ? $d->postgres()->query('SELECT score, position FROM entries ORDER BY score LIMIT 1 OFFSET 5000')->fetch()
            : (new PDO($d->dsn()))->query('SELECT score, position FROM entries ORDER BY score LIMIT 1 OFFSET 5000')->fetch();
        fill($d, (string)$d->secondSettings, 990000, 10000);
        $idA = enterMedian($d, $d->uncachedPort, $a, SALT, (int)$median['score'], (int)$median['position']);
        $idB = enterMedian($d, $d->uncachedPort, $b, SECOND_SALT, (int)$median['score'], (int)$median['position']);
        foreach ([[$a, $idA], [$b, $idB]] as [$host, $id]) {
            preg_match('/Dein Eintrag steht [^<]*/', PageServerFetch::get($d->uncachedPort, $host, "/morvelt/index.php?neu=$id"), $said);
            printf("  %s, entry %d: %s\n", $host === $a ? '10,000 entries' : '1,000,000 entries', $id, $said[0] ?? '?');
        }
        $goal("$name page after an entry, 1,000,000 entries / 10,000, 8 clients", ratio(
            "$name page after an entry, 1,000,000 / 10,000 entries",
            new Load($d->uncachedPort, [[$b, "/morvelt/index.php?neu=$idB"]], 'marked table of 1,000,000'),
            new Load($d->uncachedPort, [[$a, "/morvelt/index.php?neu=$idA"]], 'marked table of 10,000'),
            8,
            $duration
        ), 0.5);
        if (str_contains($d->errorLog(), 'pm.max_children')) {
            echo "FPM logged pm.max_children:\n", $d->errorLog();
        }
    } finally {
        $d->stop();
    }
}
if ($goals !== '') {
    file_put_contents($goals, $lines, FILE_APPEND);
} else {
    echo $lines;
}
