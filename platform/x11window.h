// SPDX-License-Identifier: MIT
// What the X server and its window manager know of the program's top-level windows. Where the
// program does not run on X (Wayland, offscreen), every question is answered "unknown" and
// every request does nothing. Positions and sizes are in device-independent pixels, as the
// widgets have them.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvelt::x11 {

// Whether a window manager runs on the X display now.
bool WindowManagerRuns();

// The frame (left, top, right, bottom) that the window manager will put around `window`, asked
// for before the window is mapped. Windows with the same flags get the same frame, so each kind
// of window is asked for once. Waits FrameWaitMs at most; empty when no window manager runs, when
// it does not tell, and when its answer has not come by then (WhenFramed tells when it does).
inline constexpr int FrameWaitMs = 250;
std::optional<QMargins> AskFrameExtents(QWidget& window);

// Calls `framed` once, from the event loop, when the window manager next sets the window's frame
// extents: its late answer to AskFrameExtents, or the frame it puts round the window when it maps
// it. Not called if the window goes first, nor off X.
void WhenFramed(QWidget& window, std::function<void()> framed);

// The top-left of the window's client area on the screen, as the X server has it now.
std::optional<QPoint> ClientOrigin(const QWidget& window);

// Puts the hidden window's X window with its client area at `clientTopLeft`. A window manager
// that gives a hidden window back to the screen may leave it where its frame was, and would map
// it there: one title bar higher at every showing.
void MoveBeforeMapping(QWidget& window, QPoint clientTopLeft);

// Has the hidden window mapped normal, not as an icon, at its next mapping. A window hidden
// while minimised keeps the hints that say "iconic", and Qt maps it again before it rewrites
// them, so the window manager would map it as an icon. Done before the minimised state is
// cleared.
void MapNormal(QWidget& window);

// Lists no taskbar or pager entry for the hidden window. Done before every showing: a window
// manager drops the states of a window when it is hidden.
void KeepOffTaskbar(QWidget& window);

// Names `owner` as the window `dialog` belongs to (WM_TRANSIENT_FOR): the window manager keeps
// the dialog above it and gives the focus back to it when the dialog closes. Done after every
// mapping, since Qt clears the name when it maps a window that is not of the dialog type.
void SetOwner(QWidget& dialog, const QWidget& owner);

// Takes resizing and maximising out of the functions the window offers the window manager
// (_MOTIF_WM_HINTS), which Qt lists for every window; moving, minimising and closing stay as the
// window's flags have them.
void OfferNoResizing(QWidget& window);

} // namespace morvelt::x11
