// SPDX-License-Identifier: MIT
// The game timer: a periodic timer with an interval and an enabled flag.
#pragma once

#include <QObject>
#include <QTimer>

namespace morvelt {

// Enabling an enabled timer changes nothing, and the first expiry after enabling comes one
// interval later. A new interval takes effect from the next start.
class GameTimer : public QObject {
    Q_OBJECT
public:
    explicit GameTimer(QObject* parent = nullptr);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool on);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    // Milliseconds until the next expiry, or -1 while disabled.
    int RemainingTime() const { return timer_.remainingTime(); }

signals:
    void timeout();

private:
    QTimer timer_;
    int interval_ = 100;
};

} // namespace morvelt
