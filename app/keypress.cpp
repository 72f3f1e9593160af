// SPDX-License-Identifier: MIT
// A Qt key event as the rules take it. Where the active group is not Latin, the window system's
// keymap (through Qt's shortcut matching) names the same key's Latin letter.
#include "app/keypress.h"

#include "game/virtualkeys.h"

#include <QKeyEvent>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
#include <qpa/qplatformkeymapper.h>
#endif

namespace morvelt {

namespace {

// Letters and digits keep their ASCII codes; arrows are 37 to 40; unknown keys give 0.
int virtualKey(int qtKey)
{
    // Qt gives letters, digits and Space their ASCII codes as key values, so they pass through
    // unchanged: Qt::Key_A is 65, the code of 'A'.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        || qtKey == Qt::Key_Space)
        return qtKey;
    // Qt numbers F1 to F24 in a row, so the offset carries over: F3 gives vk::F1 + 2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vk::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Backspace: return vk::Backspace;
    // Shift+Tab comes as Key_Backtab and counts as Tab; the Shift shows in the modifiers.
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
    default: return 0;
    }
}

bool isLatin1(const QString& typed)
{
    // One UTF-16 unit from 1 to 255; an empty text or a NUL is no character.
    return typed.size() == 1 && typed.at(0).unicode() > 0 && typed.at(0).unicode() < 256;
}

// One letter of another script: only then is the key's Latin letter asked for.
bool isOtherLetter(const QString& typed)
{
    return typed.size() == 1 && typed.at(0).unicode() >= 256 && typed.at(0).isLetter();
}

// Each entry is a Qt key with its modifier bits folded in. Qt 6.7 and later ask the platform's key
// mapper, and earlier versions ask the integration itself.
QList<int> keysOfTheSameKey(const QKeyEvent& event)
{
    QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    if (!platform)
        return {};
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    QList<int> keys;
    for (const QKeyCombination k : platform->keyMapper()->possibleKeyCombinations(&event))
        keys.append(k.toCombined());
    return keys;
#else
    return platform->possibleKeys(&event);
#endif
}

} // namespace

char CommandLetter(const QString& typed, const QList<int>& sameKey)
{
    if (isLatin1(typed))
        return static_cast<char>(typed.at(0).unicode());
    if (!isOtherLetter(typed))
        return 0;
    for (const int combined : sameKey) {
        // Masking off the modifier bits leaves the bare key: Shift+Key_A becomes Key_A.
        const int key = combined & ~int(Qt::KeyboardModifierMask);
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            const char upper = static_cast<char>('A' + (key - Qt::Key_A));
            // The case follows the typed letter: a capital typed on the key that holds A gives
            // 'A', a small one gives 'a'.
            return typed.at(0).isUpper() ? upper : static_cast<char>(upper - 'A' + 'a');
        }
    }
    // A non-Latin letter whose key has no A to Z among its meanings gives no command letter.
    return 0;
}

KeyPress ReadKey(const QKeyEvent& event)
{
    KeyPress key;
    key.VirtualKey = virtualKey(event.key());
    key.Repeat = event.isAutoRepeat();
    key.Time = event.timestamp();
    const Qt::KeyboardModifiers mods = event.modifiers();
    // Alt without Control, or Meta with anything, makes a shortcut. Control with Alt still types.
    const bool shortcut =
        ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) || (mods & Qt::MetaModifier);
    // For a shortcut, Letter keeps the value KeyPress starts with.
    if (!shortcut) {
        const QString typed = event.text();
        // The keymap is asked only for a single letter of another script.
        key.Letter =
            CommandLetter(typed, isOtherLetter(typed) ? keysOfTheSameKey(event) : QList<int>());
    }
    return key;
}

} // namespace morvelt
