<?php

// SPDX-License-Identifier: MIT
// Loads the page's classes and the test helpers.
declare(strict_types=1);

require __DIR__ . '/../src/bootstrap.php';
require __DIR__ . '/Support/TempDir.php';
require __DIR__ . '/Support/Postgres.php';
require __DIR__ . '/Support/PageServer.php';
require __DIR__ . '/Support/StorageCases.php';
require __DIR__ . '/Support/RacingPosts.php';
require __DIR__ . '/Support/Deployment.php';
require __DIR__ . '/Support/Vectors.php';
