// SPDX-License-Identifier: MIT
// The dialogs' push button.
#include "dialogs/pushbutton.h"

#include <QKeyEvent>

namespace morvelt {

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    // A plain push button takes Enter only as a default button; this one takes it whenever it
    // has the focus, as desktops do.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace morvelt
