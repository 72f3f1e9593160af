// SPDX-License-Identifier: MIT
// The map from Qt keys to the Windows virtual-key codes (game/virtualkeys.h) that the steering
// rule reads.
#pragma once

namespace morvelt {

// Letters and digits keep their ASCII codes; arrows are 37 to 40; unknown keys give 0.
int VirtualKey(int qtKey);

} // namespace morvelt
