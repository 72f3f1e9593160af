// SPDX-License-Identifier: MIT
// The character a key press gives the command letters, on every keyboard layout.
#pragma once

#include <QList>
#include <QString>

class QKeyEvent;

namespace morvelt {

// The character the commands see for a key that typed `typed`: that character where it is one
// Latin-1 character, as typed (so on every Latin layout a command follows the letter, not the
// key's place). Where it is one letter outside Latin-1 (a Cyrillic or Greek group is active),
// the letter that the same key types in the keyboard's Latin group, in the typed letter's case;
// `sameKey` lists what the key means in the keyboard's groups, as Qt keys with modifiers, in
// the order of Qt's shortcut matching. 0 where there is no such character.
char CommandCharacter(const QString& typed, const QList<int>& sameKey);

// The same for a key press, with the keys that the window system's keymap gives its key.
char CommandCharacter(const QKeyEvent& event);

} // namespace morvelt
