<?php

// SPDX-License-Identifier: MIT
// One request from the web server to its answer: settings, page and failure handling. The web
// root's index.php reaches it through main.php, with the real clock.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Front
{
    public static function serve(int $now): void
    {
        set_error_handler(static function (int $severity, string $message, string $file, int $line): bool {
            if ((error_reporting() & $severity) === 0) {
                return false; // silenced with @: the caller looks at the result itself
            }
            throw new \ErrorException($message, 0, $severity, $file, $line);
        });
        try {
            $response = Page::forSettings(Settings::load())->handle($_SERVER, $_POST, $now);
        } catch (\Throwable $e) {
            $response = Page::failure($e, $_SERVER);
        }
        $response->send();
    }
}
