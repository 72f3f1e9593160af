// SPDX-License-Identifier: MIT
// A game on the three fakes, with no window: what the rules tests and benchmarks drive.
#pragma once

#include "game/game.h"
#include "support/fakedesktop.h"
#include "support/fakehost.h"
#include "support/faketimer.h"

namespace morvelt::test {

// The host records what the window would show, the desktop answers the boxes and sets the
// clocks, the timer counts its starts and stops; the game is fresh.
struct Rig {
    FakeHost host;
    FakeDesktop desktop;
    FakeTimer timer;
    Game g{host, desktop, timer};
};

} // namespace morvelt::test
