// SPDX-License-Identifier: MIT
// What the program checks of its session before Qt starts: the window system.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace morvelt {

// The platform plugin to ask Qt for, or empty for Qt's own choice: in a Wayland session that
// also offers XWayland, and where the user chose no platform, the X11 one ("xcb").
QByteArray ChosenPlatform();

// One line that says why no window system could be opened and what to try; `qtMessages` are
// the messages Qt gave while it tried.
QString DisplayProblem(const QStringList& qtMessages);

// One line that says the display's colour depth is not one the game can paint on, or empty when
// it is.
QString ColourDepthProblem(int depth, const QString& display);

} // namespace morvelt
