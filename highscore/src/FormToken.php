<?php

// SPDX-License-Identifier: MIT
// The entry form's one-time token: score, position, expiry and a random nonce, signed with the
// page's own key. A nonce is stored with its entry, so each form can store at most one entry.
declare(strict_types=1);

namespace Morvelt\Highscore;

final class FormToken
{
    public const LIFETIME = 6 * 3600;

    public function __construct(private readonly string $key)
    {
    }

    public function issue(int $score, int $position, int $now): string
    {
        $payload = sprintf('v1.%d.%d.%d.%s', $score, $position, $now + self::LIFETIME, bin2hex(random_bytes(16)));
        return $payload . '.' . hash_hmac('sha256', $payload, $this->key);
    }

    /**
     * The score, position and nonce of a valid token, 'expired' for one past its time, or null
     * for anything that this page did not issue.
     * @return array{score: int, position: int, nonce: string}|'expired'|null
     */
    public function check(mixed $token, int $now): array|string|null
    {
        if (
            !is_string($token) || strlen($token) > 200
            || preg_match(
                '/^(v1\.(\d{1,4})\.(\d{2,3})\.(\d{1,12})\.([0-9a-f]{32}))\.([0-9a-f]{64})$/D',
                $token,
                $m
            ) !== 1
            || !hash_equals(hash_hmac('sha256', $m[1], $this->key), $m[6])
        ) {
            return null;
        }
        if ((int)$m[4] < $now) {
            return 'expired';
        }
        return ['score' => (int)$m[2], 'position' => (int)$m[3], 'nonce' => $m[5]];
    }
}
