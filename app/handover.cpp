// SPDX-License-Identifier: MIT
// When a press of H hands the highscore address over.
#include "app/handover.h"

namespace morvelt {

bool HandOverRule::held(bool autoRepeat, quint64 serverTime)
{
    // A repeat that the window system passes on as a fresh press (after the focus moved to
    // another window, for example) still comes within a repeat interval of the key-down before
    // it, by the server's clock; or, where X sends each repeat as a key-up and a key-down, at
    // the very time of the key-up before it (the first one only after the repeat delay, 660 ms
    // by default). Events without a time count as pressed anew.
    const bool repeat = autoRepeat
                        || (serverTime != 0 && lastKeyDown_ != 0 && serverTime >= lastKeyDown_
                            && serverTime - lastKeyDown_ < HeldKeyGapMs)
                        || (serverTime != 0 && serverTime == lastKeyUp_);
    lastKeyDown_ = serverTime;
    if (!repeat)
        holdHandedOver_ = false;
    return repeat;
}

bool HandOverRule::PressOnMainWindow(bool autoRepeat, quint64 serverTime)
{
    if (held(autoRepeat, serverTime))
        return false;
    holdHandedOver_ = true;
    return true;
}

bool HandOverRule::HeldIntoOtherWindow(bool autoRepeat, quint64 serverTime)
{
    return held(autoRepeat, serverTime) && holdHandedOver_;
}

void HandOverRule::Released(quint64 serverTime)
{
    lastKeyUp_ = serverTime;
}

} // namespace morvelt
