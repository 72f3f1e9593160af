<?php

// SPDX-License-Identifier: MIT
// Something the host has to put right (a setting, the database folder): its message says what
// and how, for the server's log. It names no secret.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class HostError extends \RuntimeException
{
    /** @param list<string> $lines one line for each thing to put right */
    public static function lines(array $lines): self
    {
        $e = new self(implode("\n", $lines));
        return $e;
    }

    /** @return list<string> */
    public function logLines(): array
    {
        return explode("\n", $this->getMessage());
    }
}
