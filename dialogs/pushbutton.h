// SPDX-License-Identifier: MIT
// The dialogs' push button: Enter presses it while it has the focus, as Space does.
#pragma once

#include <QPushButton>

namespace morvelt {

// Never a default button: Enter elsewhere in the dialog does not press it, and it is not
// drawn as the default.
class PushButton : public QPushButton {
public:
    PushButton(const QString& text, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace morvelt
