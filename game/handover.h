// SPDX-License-Identifier: MIT
// Which presses of H hand the highscore address over: a held H hands it over once, also where
// its repeats go on in the link dialog that took the focus, and a burst of presses starts the
// browser once. The times are the key events' own, in ms on the window system's clock (0 for an
// event without a time): they tell when the keys went down and up, however late the game gets
// to them.
#pragma once

#include <QtGlobal>

namespace morvelt {

class HandOverRule {
public:
    // The window system repeats a held key every 25 to 50 ms; a longer gap ends the hold.
    static constexpr quint64 HeldKeyGapMs = 100;
    // Each start of the URL handler forks and opens a browser or a tab: a press less than this
    // long after the press that started one belongs to its burst and starts none.
    static constexpr quint64 BurstMs = 1000;

    // A key-down of H on the main window, `repeat` where the window system marks it as one:
    // true when it is a new press, which runs the command; false for a repeat of a held key.
    bool Pressed(bool repeat, quint64 time);
    // Whether the new press at `time` hands the address to the browser. Presses without a time
    // share time 0, so a stream of them is one burst.
    bool StartsBrowser(quint64 time);
    // A key-down of `letter` in another window of the program: true when it is a repeat of the
    // H whose press ran the command on the main window, which that window must not see; a new
    // press there is the window's own.
    bool HeldIntoOtherWindow(char letter, bool repeat, quint64 time);
    // A key-up of `letter` in any window of the program.
    void Released(char letter, quint64 time);

private:
    bool held(bool repeat, quint64 time);

    quint64 lastKeyDown_ = 0;
    quint64 lastKeyUp_ = 0;
    bool holdRanCommand_ = false;
    bool started_ = false;
    quint64 lastStart_ = 0;
};

} // namespace morvelt
