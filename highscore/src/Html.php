<?php

// SPDX-License-Identifier: MIT
// The page's HTML: one layout, the table and the entry form. Every outside text is escaped here.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Html
{
    public static function e(string|int $text): string
    {
        return htmlspecialchars((string)$text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
    }

    public static function page(string $title, string $main): string
    {
        return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            . '<title>' . self::e($title) . " – Morvelt</title>\n"
            . "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"
            . "<header><p class=\"spiel\">Morvelt</p><h1>" . self::e($title) . "</h1></header>\n"
            . "<main>\n$main</main>\n</body>\n</html>\n";
    }

    /** The percentage of a position as the page shows it: always two decimals, so that a column aligns. */
    public static function percent(int $position): string
    {
        $hundredths = Tokens::hundredths($position);
        return intdiv($hundredths, 100) . ',' . sprintf('%02d', $hundredths % 100);
    }

    /**
     * @param list<array{id: int, name: string, score: int, position: int, created_at: int}> $rows
     * @param ?array{id: int, name: string, score: int, position: int, created_at: int, rank: ?int} $mine
     *        with the rank null for one behind Storage::RANK_COUNTED
     */
    public static function table(array $rows, ?array $mine, \DateTimeZone $zone): string
    {
        $out = '';
        if ($mine !== null) {
            $out .= '<p class="hinweis platz" role="status">' . ($mine['rank'] === null
                ? 'Dein Eintrag steht hinter Platz ' . Storage::RANK_COUNTED . '.'
                : 'Dein Eintrag steht auf Platz ' . $mine['rank'] . '.') . "</p>\n";
        }
        if ($rows === []) {
            return $out . "<p>Noch keine Einträge.</p>\n";
        }
        $out .= "<div class=\"tabelle\">\n<table>\n<thead><tr><th scope=\"col\">Platz</th><th scope=\"col\">Name</th>"
            . "<th scope=\"col\" class=\"zahl\">Punkte</th><th scope=\"col\" class=\"zahl\">% der max.<wbr>Länge</th>"
            . "<th scope=\"col\">Datum</th></tr></thead>\n<tbody>\n";
        // Equal points, equal place: a place is one more than the entries with more points.
        $date = new \DateTime('@0');
        $date->setTimezone($zone);
        $shown = false;
        $place = 0;
        $previous = null;
        foreach ($rows as $i => $row) {
            if ($row['score'] !== $previous) {
                $place = $i + 1;
                $previous = $row['score'];
            }
            $isMine = $mine !== null && $row['id'] === $mine['id'];
            $shown = $shown || $isMine;
            $out .= self::row((string)$place, $row, $isMine, $date);
        }
        if ($mine !== null && !$shown) {
            $rank = $mine['rank'] === null ? '&gt;' . Storage::RANK_COUNTED : (string)$mine['rank'];
            $out .= "<tr class=\"luecke\"><td colspan=\"5\">…</td></tr>\n" . self::row($rank, $mine, true, $date);
        }
        return $out . "</tbody>\n</table>\n</div>\n";
    }

    /**
     * One row; the date in the zone that $date is set to.
     * @param string $rank markup of the place
     * @param array{id: int, name: string, score: int, position: int, created_at: int} $row
     */
    private static function row(string $rank, array $row, bool $mine, \DateTime $date): string
    {
        // One format for the date's two forms: it costs as much as the rest of the row.
        [$iso, $dayMonth, $year] = explode('|', $date->setTimestamp($row['created_at'])->format('Y-m-d|d.m.|Y'));
        return ($mine ? '<tr class="neu" id="eintrag-' . $row['id'] . '">' : '<tr>')
            . '<td class="zahl">' . $rank . '</td>'
            . '<td><bdi>' . self::e($row['name']) . '</bdi></td>'
            . '<td class="zahl">' . $row['score'] . '</td>'
            . '<td class="zahl">' . self::percent($row['position']) . '</td>'
            . '<td><time datetime="' . $iso . '">' . $dayMonth . '<wbr>' . $year . "</time></td></tr>\n";
    }

    public static function form(int $score, int $position, string $token, string $name, ?string $error): string
    {
        $out = "<dl class=\"ergebnis\">\n<div><dt>Punkte</dt><dd>" . $score . "</dd></div>\n"
            . '<div><dt>% der max.Länge</dt><dd>' . self::e(self::percent($position)) . "</dd></div>\n</dl>\n";
        if ($error !== null) {
            $out .= '<p class="fehler" role="alert" id="fehler">' . self::e($error) . "</p>\n";
        }
        return $out . "<form method=\"post\" action=\"index.php\">\n"
            . '<input type="hidden" name="formular" value="' . self::e($token) . "\">\n"
            . "<label for=\"name\">Dein Name (1 bis 20 Zeichen)</label>\n"
            . '<input type="text" id="name" name="name" maxlength="20" required autocomplete="nickname" value="'
            . self::e($name) . '"' . ($error !== null ? ' aria-describedby="fehler" autofocus' : '') . ">\n"
            . "<button type=\"submit\">Eintragen</button>\n</form>\n"
            . "<p><a href=\"index.php\">Zur Highscore-Tabelle</a></p>\n";
    }

    public static function message(string $text): string
    {
        return '<p class="fehler" role="alert">' . self::e($text) . "</p>\n"
            . "<p><a href=\"index.php\">Zur Highscore-Tabelle</a></p>\n";
    }
}
