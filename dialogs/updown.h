// SPDX-License-Identifier: MIT
// An up-down spinner bound to a line edit: it shows its position there and reads it back from
// there.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace morvelt {

class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit& buddy, int minimum, int maximum, QWidget* parent);

    // The position, read back from the field: a whole number from minimum to maximum there
    // becomes the position; any other text leaves it as it was.
    int Position();
    // Sets the position (clamped to the range) and writes it into the field.
    void SetPosition(int position);
    // One step up or down, without wrapping around.
    void Step(int delta);

signals:
    // After each step, with the position it led to.
    void Stepped(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit& buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_;
    int maximum_;
    int position_;
};

} // namespace morvelt
