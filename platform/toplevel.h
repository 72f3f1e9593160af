// SPDX-License-Identifier: MIT
// Helpers shared by the program's top-level windows.
#pragma once

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

namespace morvelt {

// A single, fixed border with system menu, minimise and close box, but no maximise box.
Qt::WindowFlags FixedWindowFlags();

// Gives each widget its design name (objectName), so tests and tools find it by that name.
void NameWidgets(std::initializer_list<std::pair<QWidget*, const char*>> widgets);

// Puts the window in the middle of the primary screen, by its outer size (frame included).
void CentreOnPrimaryScreen(QWidget& window);

// Makes the dialog a window of `owner`'s: kept above it, with no taskbar entry of its own, and
// the focus back to the owner when it closes.
void BelongsTo(QWidget& dialog, QWidget& owner);

// Shows the window normal (not minimised), raised and active, where it was when last hidden. A
// window hidden while minimised would otherwise be mapped minimised again, and nothing would
// appear.
void ShowNormalRaisedActive(QWidget& window);

// Keeps the fixed-size window at its own size: it offers the window manager no resizing or
// maximising, and a full-screen or maximised state that the window manager sets anyway is undone.
void KeepFixedSize(QWidget& window);

// Watches the keyboard focus: calls left() when it moves from `window` (or one of its pop-ups,
// such as a drop-down list) to another window of this program. Switching to another program (no
// focus window) and moving between the window and its own pop-ups do not count.
void OnFocusLeft(QWidget& window, std::function<void()> left);

} // namespace morvelt
