// SPDX-License-Identifier: MIT
// A game timer for tests: no clock, it only counts how often it was started and stopped.
#pragma once

#include "game/gametimer.h"

namespace morvelt::test {

class FakeTimer : public GameTimer {
public:
    bool enabled = false;
    int interval = 100;  // the design interval
    int starts = 0;      // times a disabled timer was enabled
    int stops = 0;       // times an enabled timer was disabled
    int startedWith = 0; // the interval in force since the last start

    bool Enabled() const override { return enabled; }
    void SetEnabled(bool on) override
    {
        if (on && !enabled) {
            ++starts;
            startedWith = interval;
        } else if (!on && enabled) {
            ++stops;
        }
        enabled = on;
    }
    int Interval() const override { return interval; }
    void SetInterval(int ms) override { interval = ms; }
};

} // namespace morvelt::test
