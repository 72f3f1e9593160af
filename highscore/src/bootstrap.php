<?php

// SPDX-License-Identifier: MIT
// Loads the page's classes from this folder: the class Morvelt\Highscore\Name lives in Name.php.
// The file is included by its full path, which OPcache finds without a look at the disk; a
// name of another form (a sub-namespace such as the tests') is left to other loaders.
declare(strict_types=1);

spl_autoload_register(static function (string $class): void {
    if (preg_match('/^Morvelt\\\\Highscore\\\\([A-Z][A-Za-z0-9]*)$/D', $class, $m) === 1) {
        include __DIR__ . '/' . $m[1] . '.php';
    }
});
