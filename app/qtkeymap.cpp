// SPDX-License-Identifier: MIT
// The map from Qt keys to the Windows virtual-key codes of game/virtualkeys.h.
#include "app/qtkeymap.h"

#include "game/virtualkeys.h"

#include <Qt>

namespace morvelt {

int VirtualKey(int qtKey)
{
    // Qt's codes for the letters A to Z, the digits 0 to 9 and space are their uppercase ASCII
    // values, which are also their virtual-key codes, so they pass through unchanged: Qt::Key_A
    // gives 65, whichever case was typed.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        || qtKey == Qt::Key_Space)
        return qtKey;
    // F1 to F24 run in one unbroken block in both schemes, so the offset carries over: Qt::Key_F3
    // gives vk::F1 + 2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vk::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Backspace: return vk::Backspace;
    // Shift+Tab comes from Qt as Key_Backtab; both give Tab, so the steering rule sees a single
    // key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Alt;
    case Qt::Key_Pause: return vk::Pause;
    case Qt::Key_CapsLock: return vk::CapsLock;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_PageUp: return vk::PageUp;
    case Qt::Key_PageDown: return vk::PageDown;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_Meta: return vk::Meta;
    // Every key not named above gives 0, the value read as an unknown key.
    default: return 0;
    }
}

} // namespace morvelt
