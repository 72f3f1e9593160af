// SPDX-License-Identifier: MIT
// The game timer.
#include "game/gametimer.h"

namespace morvelt {

GameTimer::GameTimer(QObject* parent) : QObject(parent)
{
    // Precise timing keeps the cadence of short intervals (25 ms) steady.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &GameTimer::timeout);
}

void GameTimer::SetEnabled(bool on)
{
    if (on && !timer_.isActive())
        timer_.start(interval_);
    else if (!on)
        timer_.stop();
}

void GameTimer::SetInterval(int ms)
{
    interval_ = ms;
}

} // namespace morvelt
