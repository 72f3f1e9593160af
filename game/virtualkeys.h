// SPDX-License-Identifier: MIT
// The Windows virtual-key codes that reach the steering rule: the one list of them in the program.
#pragma once

namespace morvelt::vk {

// Letters A..Z and digits 0..9 keep their ASCII codes; so does the space bar.
inline constexpr int Backspace = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Alt = 18,
                     Pause = 19, CapsLock = 20, Escape = 27, Space = 32, PageUp = 33, PageDown = 34,
                     End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45,
                     Delete = 46, Meta = 91, F1 = 112;

} // namespace morvelt::vk
