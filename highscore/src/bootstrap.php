<?php

// SPDX-License-Identifier: MIT
// Loads the page's classes from this folder. The names are listed so that loading one costs no
// look at the disk beyond what OPcache does.
declare(strict_types=1);

spl_autoload_register(static function (string $class): void {
    static $classes = ['FormToken' => true, 'Front' => true, 'GameRules' => true, 'HostError' => true,
        'Html' => true, 'LimitReached' => true, 'Name' => true, 'Page' => true, 'Response' => true,
        'Settings' => true, 'Storage' => true, 'Tokens' => true];
    $prefix = 'Morvelt\\Highscore\\';
    if (str_starts_with($class, $prefix) && isset($classes[$name = substr($class, strlen($prefix))])) {
        require __DIR__ . '/' . $name . '.php';
    }
});
