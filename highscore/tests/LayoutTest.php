<?php

// SPDX-License-Identifier: MIT
// The table in headless Chromium (browser.py) at 320, 390 and 1280 px: no sideways scrolling,
// names of 20 characters without a space included, and after the jump to a marked row far down
// the table its place is in view above it.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

use Morvelt\Highscore\Storage;
use PHPUnit\Framework\TestCase;

final class LayoutTest extends TestCase
{
    public function testTheTableFitsAndThePlaceStaysInView(): void
    {
        $dir = new TempDir();
        $server = new PageServer($dir->settings('La#y0ut!x'));
        try {
            $storage = Storage::open('sqlite:' . $dir->path . '/highscore.sqlite');
            foreach (range(0, 99) as $i) {
                // The widest letters, a long word, and names as players type them.
                $name = [0 => 'WWWWWWWWWWWWWWWWWWWW', 1 => 'Schlangenbeschwörung', 2 => 'ＷＷＷＷＷＷＷＷＷＷＷＷ'][$i]
                    ?? "Spielerin Nummer $i";
                $storage->addEntry($name, 4770 - $i, 540, md5("e$i"), "c$i", 1_800_000_000 + 86400 * $i, 1000);
            }
            $marked = $storage->addEntry('Neu', 4000, 500, md5('neu'), 'c', 1_800_000_000, 1000)['id'];
            exec('/usr/bin/python3 ' . escapeshellarg(__DIR__ . '/browser.py') . ' layout '
                . escapeshellarg($server->url()) . ' ' . $marked . ' 2>&1', $out, $status);
            self::assertSame(0, $status, implode("\n", $out));
            self::assertSame([], json_decode(implode("\n", $out), true));
        } finally {
            $server->stop();
            $dir->remove();
        }
    }
}
