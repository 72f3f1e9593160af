<?php
// SPDX-License-Identifier: MIT
// Raised when a client's entries for this hour are used up; nothing was stored.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class LimitReached extends \RuntimeException
{
}
