<?php

// SPDX-License-Identifier: MIT
// A temporary folder that is removed with everything in it.
declare(strict_types=1);

namespace Morvelt\Highscore\Tests;

final class TempDir
{
    public readonly string $path;

    public function __construct(int $mode = 0700)
    {
        $this->path = sys_get_temp_dir() . '/morvelt-hs-' . bin2hex(random_bytes(6));
        mkdir($this->path, $mode);
        chmod($this->path, $mode);
    }

    public function remove(): void
    {
        if (!is_dir($this->path)) {
            return;
        }
        $items = new \RecursiveIteratorIterator(
            new \RecursiveDirectoryIterator($this->path, \FilesystemIterator::SKIP_DOTS),
            \RecursiveIteratorIterator::CHILD_FIRST
        );
        foreach ($items as $item) {
            $item->isDir() && !$item->isLink() ? rmdir($item->getPathname()) : unlink($item->getPathname());
        }
        rmdir($this->path);
    }

    /** A settings file for the page in this folder, with a SQLite database beside it. */
    public function settings(string $salt, array $extra = []): string
    {
        $file = $this->path . '/settings.ini';
        $lines = [];
        foreach ($extra + ['score_salt_hex' => bin2hex($salt), 'database_path' => 'highscore.sqlite'] as $k => $v) {
            $lines[] = "$k = $v";
        }
        file_put_contents($file, implode("\n", $lines) . "\n");
        return $file;
    }
}
