// SPDX-License-Identifier: MIT
// The character a key press gives the command letters. Where the active group is not Latin,
// the window system's keymap (through Qt's shortcut matching) names the same key's Latin letter.
#include "app/commandletter.h"

#include <QKeyEvent>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
#include <qpa/qplatformkeymapper.h>
#endif

namespace morvelt {

namespace {

bool isLatin1(const QString& typed)
{
    return typed.size() == 1 && typed.at(0).unicode() > 0 && typed.at(0).unicode() < 256;
}

// One letter of another script: only then is the key's Latin letter asked for.
bool isOtherLetter(const QString& typed)
{
    return typed.size() == 1 && typed.at(0).unicode() >= 256 && typed.at(0).isLetter();
}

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

char CommandCharacter(const QString& typed, const QList<int>& sameKey)
{
    if (isLatin1(typed))
        return static_cast<char>(typed.at(0).unicode());
    if (!isOtherLetter(typed))
        return 0;
    for (const int combined : sameKey) {
        const int key = combined & ~int(Qt::KeyboardModifierMask);
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            const char upper = static_cast<char>('A' + (key - Qt::Key_A));
            return typed.at(0).isUpper() ? upper : static_cast<char>(upper - 'A' + 'a');
        }
    }
    return 0;
}

char CommandCharacter(const QKeyEvent& event)
{
    const QString typed = event.text();
    return CommandCharacter(typed, isOtherLetter(typed) ? keysOfTheSameKey(event) : QList<int>());
}

} // namespace morvelt
