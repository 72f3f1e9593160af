// SPDX-License-Identifier: MIT
// The main window's game timer: a precise QTimer behind the game's timer interface.
#pragma once

#include "game/gametimer.h"

#include <QTimer>

#include <functional>

namespace morvelt {

class PreciseTimer final : public GameTimer {
public:
    // `expired` runs at every expiry. The timer starts disabled, with an interval of 100 ms.
    explicit PreciseTimer(std::function<void()> expired);

    bool Enabled() const override { return timer_.isActive(); }
    void SetEnabled(bool on) override;
    int Interval() const override { return interval_; }
    void SetInterval(int ms) override { interval_ = ms; }

private:
    QTimer timer_;
    int interval_ = 100;
};

} // namespace morvelt
