// SPDX-License-Identifier: MIT
// When a press of H hands the highscore address over, and when it only repeats a hand-over
// that is already on its way: a held key, also one held into the link dialog. (Separate presses
// in a burst are the game's to count: Game::BrowserBurstMs.)
#pragma once

#include <QtGlobal>

namespace morvelt {

class HandOverRule {
public:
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

    // The window system repeats a held key every 25 to 50 ms; a longer gap ends the hold.
    static constexpr quint64 HeldKeyGapMs = 100;

private:
    bool held(bool autoRepeat, quint64 serverTime);

    quint64 lastKeyDown_ = 0;
    quint64 lastKeyUp_ = 0;
    bool holdHandedOver_ = false;
};

} // namespace morvelt
