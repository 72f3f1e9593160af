<?php

// SPDX-License-Identifier: MIT
// Router of PHP's built-in server for tests that set the page's clock: the time is the number
// in the file named by MORVELT_TEST_CLOCK, read anew for each request. Other files are served
// as they are.
declare(strict_types=1);

if (parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH) !== '/morvelt/index.php') {
    return false;
}
ini_set('display_errors', '0');
ini_set('log_errors', '1');
require __DIR__ . '/../../src/bootstrap.php';

Morvelt\Highscore\Front::serve((int)file_get_contents((string)getenv('MORVELT_TEST_CLOCK')));
