// SPDX-License-Identifier: MIT
// The game timer as the rules see it: an enabled flag and an interval; the window owns the real
// one.
#pragma once

namespace morvelt {

// Each expiry runs one tick (Game::Timer1Timer). Enabling an enabled timer changes nothing, and
// the first expiry after enabling comes one interval later. A new interval takes effect from the
// next start.
class GameTimer {
public:
    virtual ~GameTimer() = default;

    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int ms) = 0;
};

} // namespace morvelt
