// SPDX-License-Identifier: MIT
// The title bar a window draws itself where Qt would draw one that offers more than the window
// has. On a Wayland compositor that leaves the decorations to the programs (weston, GNOME's),
// Qt 6.4 draws a maximise button on every window, whatever its flags, and cuts the title short
// to make room for it. There the program's windows go without Qt's bar and draw their own: the
// title whole, a close button, and a minimise button on every window but the message boxes.
#pragma once

#include <QWidget>

namespace morvelt {

// Whether the windows draw their own title bars in this run: on the Wayland platform, where the
// compositor does not decorate the windows itself and the user chose no decoration of Qt's
// (QT_WAYLAND_DECORATION, QT_WAYLAND_DISABLE_WINDOWDECORATION). Decided once, at the first call.
bool DrawsOwnTitleBars();

// Gives the top-level window a title bar of its own where DrawsOwnTitleBars(); elsewhere it
// does nothing. Called with the children in place, and before the native window exists unless
// the window was made without Qt's bar already (FixedWindowFlags()): a native window made with
// Qt's bar keeps it. The window grows by the bar's height and its content moves below the bar.
// Later calls do nothing.
void GiveOwnTitleBar(QWidget& window);

} // namespace morvelt
