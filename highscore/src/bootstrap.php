<?php
// SPDX-License-Identifier: MIT
// Loads the page's classes from this folder.
declare(strict_types=1);

spl_autoload_register(static function (string $class): void {
    $prefix = 'Morvelt\\Highscore\\';
    if (str_starts_with($class, $prefix)) {
        $file = __DIR__ . '/' . substr($class, strlen($prefix)) . '.php';
        if (is_file($file)) {
            require $file;
        }
    }
});
