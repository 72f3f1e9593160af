// SPDX-License-Identifier: MIT
// An up-down spinner bound to a line edit.
#include "dialogs/updown.h"

#include <QKeyEvent>

#include <algorithm>

namespace morvelt {

// The position starts at minimum, but the field's text is left as it is. Position() keeps minimum
// until the field holds an in-range number or SetPosition writes one.
UpDown::UpDown(QLineEdit& buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum), position_(minimum)
{
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(QStringLiteral("Höher"));
    down_->setAccessibleName(QStringLiteral("Niedriger"));
    // The buttons never take the focus, so it stays in the line edit. Holding a button down
    // repeats its click, and so its step.
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    // Up and Down pressed in the field reach eventFilter below before the line edit handles them.
    buddy_.installEventFilter(this);
}

int UpDown::Position()
{
    const QString text = buddy_.text();
    // Only plain ASCII digits count, with nothing before or after them; toInt would also take
    // signs and surrounding blanks.
    const bool digitsOnly =
        !text.isEmpty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    if (digitsOnly) {
        const int value = text.toInt();
        if (value >= minimum_ && value <= maximum_)
            position_ = value;
    }
    return position_;
}

void UpDown::SetPosition(int position)
{
    // Example: range 0 to 10 at 10, Step(+1) asks for 11 and gets 10, and Stepped is still emitted
    // with 10.
    position_ = std::clamp(position, minimum_, maximum_);
    buddy_.setText(QString::number(position_));
}

void UpDown::Step(int delta)
{
    // Position() first reads back what was typed, so a step starts from an edited value.
    SetPosition(Position() + delta);
    emit Stepped(position_);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // Consuming the key keeps the line edit from also handling it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    // With an odd height the lower button gets the extra pixel: 21 gives 10 and 11.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

} // namespace morvelt
