// SPDX-License-Identifier: MIT
// Turns a Qt key into the Windows virtual-key code the steering rule reads.
#pragma once

namespace morvelt {

// Letters and digits keep their ASCII codes; arrows are 37 to 40; unknown keys give 0.
int VirtualKey(int qtKey);

} // namespace morvelt
