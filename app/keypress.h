// SPDX-License-Identifier: MIT
// A Qt key event as the rules take it: the virtual-key code for the steering rule, the letter
// for the commands on every keyboard layout, and whether and when the window system repeats it.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QKeyEvent;

namespace morvelt {

struct KeyPress {
    int VirtualKey = 0;  // the Windows virtual-key code (game/virtualkeys.h); 0 for an unknown key
    char Letter = 0;     // the character the commands see; 0 where the key types none
    bool Repeat = false; // the window system repeats a held key
    quint64 Time = 0;    // the event's time in ms on the window system's clock; 0 without one
};

// Reads a key-down or key-up. Alt or Super with a key is a shortcut and types nothing; AltGr
// (Ctrl with Alt) types.
KeyPress ReadKey(const QKeyEvent& event);

// The character the commands see for a key that typed `typed`: that character where it is one
// Latin-1 character, as typed (so on every Latin layout a command follows the letter, not the
// key's place). Where it is one letter outside Latin-1 (a Cyrillic or Greek group is active),
// the letter that the same key types in the keyboard's Latin group, in the typed letter's case;
// `sameKey` lists what the key means in the keyboard's groups, as Qt keys with modifiers, in
// the order of Qt's shortcut matching. 0 where there is no such character.
char CommandLetter(const QString& typed, const QList<int>& sameKey);

} // namespace morvelt
