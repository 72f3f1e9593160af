// SPDX-License-Identifier: MIT
// What a screen reader learns of the program: the windows' roles, an announcer that it speaks
// wherever the focus is, and line edits whose text it reads whole and without hanging.
#pragma once

#include <QAccessible>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>

namespace morvelt {

// Gives the windows of `window`'s class their role for screen readers: a frame (Window) for a
// main window, Dialog for a dialog. Qt gives a window that is a plain QWidget the role of a
// filler. Call it first in the window's constructor, before Qt is asked anything about it.
void SetWindowRole(QWidget& window, QAccessible::Role role);

class Notice;

// Has a screen reader speak short texts, wherever the focus is, through hidden objects of the
// notification role in the window: Orca speaks such an object's name when it is shown (Qt 6.4
// has no announcement event, and Orca 43 would not hear one). They take no room and paint
// nothing. In a dialog Orca would say the dialog's name before each text: the dialogs speak
// through the main window's announcer.
class Announcer : public QObject {
    Q_OBJECT
public:
    explicit Announcer(QWidget& window);

    // Has the text spoken now, or when the window is shown if it is hidden.
    void Announce(const QString& text);

private:
    // Orca gets to an event up to a second after it came (just after a window appeared), reads
    // the object's name as it is by then, and drops a showing of an object shown again since:
    // with one object it would say a later text twice and the earlier one never (the first
    // game's "Neues Spiel" and a P pressed soon after). Each text goes to the object that spoke
    // longest ago, so that texts in quick succession each keep their own.
    std::array<Notice*, 4> notices_{};
    std::size_t next_ = 0;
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
