// SPDX-License-Identifier: MIT
// The main window's game timer.
#include "app/precisetimer.h"

namespace morvelt {

PreciseTimer::PreciseTimer(std::function<void()> expired)
{
    // Precise timing keeps the cadence of short intervals (25 ms) steady.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(expired));
}

void PreciseTimer::SetEnabled(bool on)
{
    // Starting an active QTimer would restart its interval, so an enabled timer is left alone.
    if (on && !timer_.isActive())
        timer_.start(interval_);
    else if (!on)
        timer_.stop();
}

} // namespace morvelt
