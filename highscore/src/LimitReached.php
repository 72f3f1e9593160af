<?php

// SPDX-License-Identifier: MIT
// Raised when a client's entries of the last hour are used up; nothing was stored.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class LimitReached extends \RuntimeException
{
    /** @param int $retryAfter seconds until the oldest counted entry no longer counts */
    public function __construct(public readonly int $retryAfter)
    {
        parent::__construct('entry limit reached');
    }
}
