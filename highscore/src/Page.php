<?php

// SPDX-License-Identifier: MIT
// The highscore page: the table, the submission address with its entry form, and the entry.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Page
{
    public const MAX_QUERY = 1024;

    private const HEADERS = [
        'Content-Type' => 'text/html; charset=utf-8',
        'Content-Security-Policy' => "default-src 'none'; style-src 'self'; img-src 'self'; "
            . "form-action 'self'; base-uri 'none'; frame-ancestors 'none'",
        'X-Content-Type-Options' => 'nosniff',
        // Other sites get no referrer; the page's own form posts carry its origin (with
        // no-referrer a browser would send "Origin: null" for them too).
        'Referrer-Policy' => 'same-origin',
        'Cache-Control' => 'no-store',
    ];

    /** The status address's answers: short text for a monitor, never kept. */
    private const STATUS_HEADERS = ['Content-Type' => 'text/plain; charset=utf-8', 'Cache-Control' => 'no-store',
        'X-Content-Type-Options' => 'nosniff'];

    /**
     * Seconds for which a shared cache (nginx's fastcgi_cache, Apache's mod_cache) may serve the
     * plain table without asking the page; a browser asks again each time, with the table's ETag.
     */
    public const SHARED_SECONDS = 1;

    private ?Storage $storage = null;

    /** @param \Closure(): Storage $openStorage */
    public function __construct(private readonly Settings $settings, private readonly \Closure $openStorage)
    {
    }

    public static function forSettings(Settings $settings): self
    {
        return new self(
            $settings,
            fn (): Storage => Storage::open($settings->dsn, $settings->user, $settings->password)
        );
    }

    /**
     * @param array<string, mixed> $server  REQUEST_METHOD, QUERY_STRING, REMOTE_ADDR, PATH_INFO, HTTPS,
     *                                      HTTP_HOST, HTTP_ORIGIN, HTTP_SEC_FETCH_SITE, HTTP_IF_NONE_MATCH
     * @param array<string, mixed> $post
     */
    public function handle(array $server, array $post, int $now): Response
    {
        $method = (string)($server['REQUEST_METHOD'] ?? 'GET');
        if (!in_array($method, ['GET', 'HEAD', 'POST'], true)) {
            return self::answer(
                405,
                'Fehler',
                'Diese Anfrage wird hier nicht angenommen.',
                ['Allow' => 'GET, HEAD, POST']
            );
        }
        if ((string)($server['PATH_INFO'] ?? '') !== '') {
            return self::answer(404, 'Fehler', 'Diese Seite gibt es nicht.'); // index.php/anything
        }
        $query = (string)($server['QUERY_STRING'] ?? '');
        if (strlen($query) > self::MAX_QUERY) {
            return self::answer(414, 'Fehler', 'Die Adresse ist zu lang.');
        }
        $params = self::parseQuery($query);
        if ($params === null) {
            return self::answer(400, 'Fehler', 'Die Adresse enthält eine Angabe mehrfach oder in falscher Form.');
        }
        if ($method === 'POST') {
            if (self::fromAnotherSite($server)) {
                return self::answer(403, 'Fehler', 'Einträge nimmt die Highscore nur über ihr eigenes Formular an.');
            }
            return $this->enter($post, (string)($server['REMOTE_ADDR'] ?? ''), $now);
        }
        $mod = $params['mod'] ?? null;
        if ($mod === null) {
            return isset($params['neu']) ? $this->marked($params['neu']) : $this->table($server);
        }
        if ($mod === 'status') {
            $this->storage()->formKey(); // one query: the database answers
            return new Response(200, "Die Highscore ist erreichbar.\n", self::STATUS_HEADERS);
        }
        if ($mod !== 'add') {
            return self::answer(404, 'Fehler', 'Diese Seite gibt es nicht.');
        }
        return $this->submission($params['punkte'] ?? null, $params['prozent'] ?? null, $now);
    }

    /**
     * Whether the browser says that a post comes from a page of another site: another scheme,
     * host or port than this page's. A post that says nothing of where it comes from (old
     * browsers, scripts) is taken.
     * @param array<string, mixed> $server
     */
    public static function fromAnotherSite(array $server): bool
    {
        $fetchSite = $server['HTTP_SEC_FETCH_SITE'] ?? null;
        if (is_string($fetchSite) && $fetchSite !== '') {
            return !in_array($fetchSite, ['same-origin', 'none'], true);
        }
        $origin = $server['HTTP_ORIGIN'] ?? null;
        if (!is_string($origin) || $origin === '') {
            return false;
        }
        $parts = parse_url($origin);
        $host = (string)($server['HTTP_HOST'] ?? '');
        if ($parts === false || !isset($parts['scheme'], $parts['host']) || $host === '') {
            return true; // "null" (an opaque origin) or no origin of this host
        }
        $https = (string)($server['HTTPS'] ?? '');
        $scheme = $https !== '' && strcasecmp($https, 'off') !== 0 ? 'https' : 'http';
        $defaultPort = $scheme === 'https' ? 443 : 80;
        $own = parse_url('//' . $host);
        return $own === false || !isset($own['host'])
            || strcasecmp($parts['scheme'], $scheme) !== 0
            || strcasecmp($own['host'], $parts['host']) !== 0
            || ($own['port'] ?? $defaultPort) !== ($parts['port'] ?? $defaultPort);
    }

    /**
     * The part of a client address that the hourly limit counts by: an IPv4 address as it is,
     * an IPv6 address by its /64 network, which one connection's own addresses share.
     */
    public static function clientKey(string $address): string
    {
        $packed = @inet_pton($address);
        if ($packed === false) {
            return $address;
        }
        if (strlen($packed) === 16) {
            if (str_starts_with($packed, str_repeat("\0", 10) . "\xff\xff")) {
                return inet_ntop(substr($packed, 12)); // an IPv4 client on an IPv6 socket
            }
            return inet_ntop(substr($packed, 0, 8) . str_repeat("\0", 8)) . '/64';
        }
        return inet_ntop($packed);
    }

    /**
     * The page's own parameters from the raw query; null when one of them is repeated or
     * written as an array. Other parameters are left alone.
     * @return ?array<string, string>
     */
    public static function parseQuery(string $query): ?array
    {
        $params = [];
        foreach ($query === '' ? [] : explode('&', $query) as $pair) {
            [$key, $value] = array_pad(explode('=', $pair, 2), 2, '');
            $key = urldecode($key);
            $base = strstr($key, '[', true);
            $known = in_array($base === false ? $key : $base, ['mod', 'punkte', 'prozent', 'neu'], true);
            if (!$known) {
                continue;
            }
            if ($base !== false || array_key_exists($key, $params)) {
                return null;
            }
            $params[$key] = urldecode($value);
        }
        return $params;
    }

    private function storage(): Storage
    {
        return $this->storage ??= ($this->openStorage)();
    }

    /**
     * The plain table, the same for every visitor until the entries change: a shared cache may
     * keep it for SHARED_SECONDS, and its ETag (of the bytes) answers a browser's question
     * whether it changed.
     * @param array<string, mixed> $server
     */
    private function table(array $server): Response
    {
        $settings = $this->settings;
        $body = Html::page(
            'Online Highscore',
            Html::table($this->storage()->best($settings->tableRows), null, $settings->timeZone())
        );
        $tag = '"' . hash('xxh128', $body) . '"';
        $headers = ['ETag' => $tag, 'Cache-Control' => 'max-age=0, s-maxage=' . self::SHARED_SECONDS]
            + self::HEADERS;
        $asked = (string)($server['HTTP_IF_NONE_MATCH'] ?? '');
        foreach (explode(',', $asked) as $candidate) {
            $candidate = trim($candidate);
            if ($candidate === '*' || $candidate === $tag || $candidate === 'W/' . $tag) {
                return new Response(304, '', $headers);
            }
        }
        return new Response(200, $body, $headers);
    }

    /** The table with the row of one entry marked, after the jump from its form; never kept by a cache. */
    private function marked(string $new): Response
    {
        $storage = $this->storage();
        $mine = preg_match('/^[1-9][0-9]{0,17}$/D', $new) === 1 ? $storage->entry((int)$new) : null;
        $settings = $this->settings;
        $body = Html::table($storage->best($settings->tableRows), $mine, $settings->timeZone());
        return new Response(200, Html::page('Online Highscore', $body), self::HEADERS);
    }

    private function submission(?string $scoreToken, ?string $percentToken, int $now): Response
    {
        if ($scoreToken === null || $percentToken === null) {
            return self::answer(400, 'Fehler', 'Die Adresse ist unvollständig: Punkte und Prozent gehören beide dazu.');
        }
        if (!Tokens::wellFormed($scoreToken) || !Tokens::wellFormed($percentToken)) {
            return self::answer(
                400,
                'Fehler',
                'Die Adresse ist ungültig: Punkte und Prozent sind je 32 Zeichen aus 0–9 und a–f.'
            );
        }
        if ($this->settings->hasRepositorySalt()) {
            // Each submission, the one request that uses the salt, says so until the host acts.
            error_log('morvelt highscore: score_salt_hex is the salt the game\'s repository builds with, which '
                . 'anyone can read, so anyone can forge entries: build the game with a salt of your own '
                . '(MORVELT_SCORE_SALT) and set score_salt_hex to it; bin/entries removes forged entries');
        }
        $found = Tokens::find($this->storage(), $this->settings->salt, $scoreToken, $percentToken);
        if ($found === null) {
            return self::answer(
                404,
                'Fehler',
                'Zu dieser Adresse gehört kein Spielergebnis. '
                    . 'Bitte übernimm die Adresse genau so, wie das Spiel sie zeigt.'
            );
        }
        [$score, $position] = $found;
        if (!Tokens::consistent($score, $position)) {
            return self::answer(422, 'Fehler', 'Diese Punktzahl und diese Länge können nicht aus einem Spiel stammen.');
        }
        $token = $this->formToken()->issue($score, $position, $now);
        $body = Html::form($score, $position, $token, '', null);
        return new Response(200, Html::page('Dein Ergebnis', $body), self::HEADERS);
    }

    /** @param array<string, mixed> $post */
    private function enter(array $post, string $clientAddress, int $now): Response
    {
        $token = $post['formular'] ?? null;
        $form = $this->formToken()->check($token, $now);
        if ($form === 'expired') {
            return self::answer(
                400,
                'Fehler',
                'Das Formular ist abgelaufen. Bitte öffne die Adresse aus dem Spiel noch einmal.'
            );
        }
        if ($form === null || !Tokens::consistent($form['score'], $form['position'])) {
            return self::answer(
                400,
                'Fehler',
                'Das Formular ist ungültig. Bitte öffne die Adresse aus dem Spiel noch einmal.'
            );
        }
        $name = Name::clean($post['name'] ?? null);
        if (isset($name['error'])) {
            $typed = is_string($post['name'] ?? null) && mb_check_encoding($post['name'], 'UTF-8')
                ? mb_substr($post['name'], 0, 40)
                : '';
            return $this->formAgain($form, (string)$token, $typed, $name['error']);
        }
        if (Name::isBanned($name['name'], $this->storage()->bans())) {
            return $this->formAgain(
                $form,
                (string)$token,
                $name['name'],
                'Diesen Namen nimmt die Highscore nicht an. Bitte wähle einen anderen.'
            );
        }
        // Client addresses are kept only as a keyed hash, for the hourly limit, and only for an hour.
        $client = hash_hmac('sha256', self::clientKey($clientAddress), $this->formKey());
        try {
            $result = $this->storage()->addEntry(
                $name['name'],
                $form['score'],
                $form['position'],
                $form['nonce'],
                $client,
                $now,
                $this->settings->entriesPerHour
            );
        } catch (LimitReached $limit) {
            return self::answer(
                429,
                'Fehler',
                'Von deiner Adresse kamen in der letzten Stunde schon zu viele Einträge. '
                    . 'Bitte versuche es später noch einmal.',
                ['Retry-After' => (string)$limit->retryAfter]
            );
        }
        $target = 'index.php?neu=' . $result['id'] . '#eintrag-' . $result['id'];
        if ($result['status'] === 'used') {
            $body = '<p class="hinweis" role="status">Dieses Ergebnis ist schon eingetragen.</p>' . "\n"
                . '<p><a href="' . Html::e($target) . "\">Zum Eintrag in der Tabelle</a></p>\n";
            return new Response(409, Html::page('Schon eingetragen', $body), self::HEADERS);
        }
        return new Response(303, '', ['Location' => $target] + self::HEADERS);
    }

    /**
     * The form once more, with the same token, what the player typed and why it was not taken.
     * @param array{score: int, position: int, nonce: string} $form
     */
    private function formAgain(array $form, string $token, string $typed, string $error): Response
    {
        $body = Html::form($form['score'], $form['position'], $token, $typed, $error);
        return new Response(422, Html::page('Dein Ergebnis', $body), self::HEADERS);
    }

    private function formKey(): string
    {
        return $this->storage()->formKey();
    }

    private function formToken(): FormToken
    {
        return new FormToken($this->formKey());
    }

    /** @param array<string, string> $extra */
    private static function answer(int $status, string $title, string $text, array $extra = []): Response
    {
        return new Response($status, Html::page($title, Html::message($text)), $extra + self::HEADERS);
    }

    /**
     * Answers a failure without details; what went wrong goes to the server's log only. The
     * status address answers 503: the page cannot reach its database.
     * @param array<string, mixed> $server
     */
    public static function failure(\Throwable $e, array $server = []): Response
    {
        if ($e instanceof HostError) {
            foreach ($e->logLines() as $line) {
                error_log('morvelt highscore: ' . $line);
            }
        } else {
            error_log(sprintf(
                'morvelt highscore: %s in %s:%d: %s',
                $e::class,
                basename($e->getFile()),
                $e->getLine(),
                $e->getMessage()
            ));
        }
        if (((self::parseQuery((string)($server['QUERY_STRING'] ?? '')) ?? [])['mod'] ?? null) === 'status') {
            return new Response(503, "Die Highscore erreicht ihre Datenbank nicht.\n", self::STATUS_HEADERS);
        }
        $text = $e instanceof HostError
            ? 'Die Highscore ist gerade nicht erreichbar: sie kann ihre Einstellungen oder ihre Datenbank '
                . 'nicht öffnen. Der Betreiber der Seite findet den Grund im Fehlerprotokoll des Webservers.'
            : 'Die Highscore ist gerade nicht erreichbar. Bitte versuche es später noch einmal.';
        return self::answer(500, 'Fehler', $text);
    }
}
