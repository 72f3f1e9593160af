<?php

// SPDX-License-Identifier: MIT
// An answer of the page: status, headers and body, sent by index.php or read by the tests.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class Response
{
    /** @param array<string, string> $headers */
    public function __construct(
        public readonly int $status,
        public readonly string $body,
        public readonly array $headers = []
    ) {
    }

    public function send(): void
    {
        header_remove('X-Powered-By');
        http_response_code($this->status);
        foreach ($this->headers as $name => $value) {
            header("$name: $value");
        }
        echo $this->body;
    }
}
