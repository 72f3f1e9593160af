<?php

// SPDX-License-Identifier: MIT
// The Morvelt highscore page. The code, the settings and the data lie outside the web root.
require __DIR__ . '/../../src/main.php';
