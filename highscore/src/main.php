<?php

// SPDX-License-Identifier: MIT
// Answers one request; index.php in the web root only includes this file.
declare(strict_types=1);

ini_set('display_errors', '0');
ini_set('log_errors', '1');
require __DIR__ . '/bootstrap.php';

Morvelt\Highscore\Front::serve(time());
