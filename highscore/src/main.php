<?php
// SPDX-License-Identifier: MIT
// Answers one request; index.php in the web root only includes this file.
declare(strict_types=1);

ini_set('display_errors', '0');
ini_set('log_errors', '1');
require __DIR__ . '/bootstrap.php';

use Morvelt\Highscore\Page;
use Morvelt\Highscore\Settings;

set_error_handler(static function (int $severity, string $message, string $file, int $line): bool {
    throw new ErrorException($message, 0, $severity, $file, $line);
});
try {
    $response = Page::forSettings(Settings::load())->handle($_SERVER, $_POST, time());
} catch (Throwable $e) {
    $response = Page::failure($e);
}
$response->send();
