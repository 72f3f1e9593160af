// SPDX-License-Identifier: MIT
// When a press of H hands the highscore address over, and when it only repeats a hand-over
// that is already on its way: a held key, a key held into the link dialog, a burst of presses.
#pragma once

#include <QString>

#include <functional>

namespace morvelt {

class HandOverRule {
public:
    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;
    explicit HandOverRule(Clock clock);

    // A key-down of H on the main window: true when it is a new press, which runs the command;
    // false for a repeat of a held key. `serverTime` is the window system's time of the event
    // in ms (0 where an event carries none).
    bool PressOnMainWindow(bool autoRepeat, quint64 serverTime);
    // A key-down of H in another window of the program: true when it is the same hold that
    // handed the address over on the main window (a link dialog that took the focus must not
    // receive its repeats); a new press there is the window's own.
    bool HeldIntoOtherWindow(bool autoRepeat, quint64 serverTime);
    // A key-up of H in any window of the program, with the window system's time of the event.
    void Released(quint64 serverTime);

    // A hand-over of `url` to the browser: true when the browser is to start. The same address
    // within BurstMs of the start that went through is that start again.
    bool BrowserStartDue(const QString& url);

    // The window system repeats a held key every 25 to 50 ms; a longer gap ends the hold.
    static constexpr quint64 HeldKeyGapMs = 100;
    static constexpr qint64 BurstMs = 1000;

private:
    bool held(bool autoRepeat, quint64 serverTime);

    Clock clock_;
    quint64 lastKeyDown_ = 0;
    quint64 lastKeyUp_ = 0;
    bool holdHandedOver_ = false;
    QString lastStartedUrl_;
    qint64 lastStart_ = 0;
    bool started_ = false;
};

} // namespace morvelt
