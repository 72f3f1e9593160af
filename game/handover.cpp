// SPDX-License-Identifier: MIT
// Which presses of H hand the highscore address over.
#include "game/handover.h"

namespace morvelt {

namespace {

bool isH(char letter)
{
    return letter == 'h' || letter == 'H';
}

} // namespace

bool HandOverRule::held(bool repeat, quint64 time)
{
    // A repeat that the window system passes on unmarked (after the focus moved to another
    // window, for example) still comes within a repeat interval of the key-down before it; or,
    // where X sends each repeat as a key-up and a key-down, at the very time of the key-up before
    // it (the first one only after the repeat delay, 660 ms by default). Events without a time
    // count as pressed anew.
    const bool isRepeat = repeat
                          || (time != 0 && lastKeyDown_ != 0 && time >= lastKeyDown_
                              && time - lastKeyDown_ < HeldKeyGapMs)
                          || (time != 0 && time == lastKeyUp_);
    lastKeyDown_ = time;
    if (!isRepeat)
        holdRanCommand_ = false;
    return isRepeat;
}

bool HandOverRule::Pressed(bool repeat, quint64 time)
{
    if (held(repeat, time))
        return false;
    holdRanCommand_ = true;
    return true;
}

bool HandOverRule::StartsBrowser(quint64 time)
{
    // The burst counts from the start that went through, not from the presses it swallowed.
    if (started_ && time >= lastStart_ && time - lastStart_ < BurstMs)
        return false;
    started_ = true;
    lastStart_ = time;
    return true;
}

bool HandOverRule::HeldIntoOtherWindow(char letter, bool repeat, quint64 time)
{
    return isH(letter) && held(repeat, time) && holdRanCommand_;
}

void HandOverRule::Released(char letter, quint64 time)
{
    if (isH(letter))
        lastKeyUp_ = time;
}

} // namespace morvelt
