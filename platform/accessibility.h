// SPDX-License-Identifier: MIT
// What a screen reader learns of the program: the windows' roles, an announcer that it speaks
// wherever the focus is, and line edits whose text it reads whole and without hanging.
#pragma once

#include <QAccessible>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace morvelt {

// Gives the windows of `window`'s class their role for screen readers: a frame (Window) for a
// main window, Dialog for a dialog. Qt gives a window that is a plain QWidget the role of a
// filler. Call it first in the window's constructor, before Qt is asked anything about it.
void SetWindowRole(QWidget& window, QAccessible::Role role);

// A hidden object of the notification role in a window, through which a screen reader speaks
// short texts wherever the focus is: Orca speaks such an object's name when it is shown (Qt 6.4
// has no announcement event, and Orca 43 would not hear one). It takes no room and paints
// nothing. In a dialog Orca would say the dialog's name before each text, so the dialogs speak
// through the main window's announcer.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget& window);

    // Has the text spoken now, or when the window is shown if it is hidden. Of texts that come
    // faster than Orca takes them, it speaks the last.
    void Announce(const QString& text);
};

// A line edit that a screen reader reads as Qt 6.4 would, but whole (Qt reports an empty
// attribute run at its start, so Orca drops the line's last character), and whose word or
// sentence at the end of the text is answered (Qt looks for it for ever).
class AccessibleLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AccessibleLineEdit(QWidget* parent);
};

} // namespace morvelt
