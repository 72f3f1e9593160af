// SPDX-License-Identifier: MIT
// The settings dialog.
#include "dialogs/mschwierigkeit.h"

#include "dialogs/pushbutton.h"
#include "game/settings.h"
#include "platform/toplevel.h"
#include "platform/typeface.h"
#include "platform/x11window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QProxyStyle>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QStyleOptionComplex>

#include <iterator>

namespace morvelt {

namespace {

// The highscore list's items, in the list's order, and the mode each one stands for.
struct ModeItem {
    const char* text;
    HighscoreMode mode;
};
constexpr ModeItem ModeItems[] = {
    {"fragen nach Autoeintrag", HighscoreMode::Ask},
    {"manuellen Link anzeigen", HighscoreMode::ManualLink},
    {"Ausschalten", HighscoreMode::Off},
};

// The mode of a list item; none when the list has no selection.
std::optional<HighscoreMode> modeOfItem(int item)
{
    if (item < 0 || item >= int(std::size(ModeItems)))
        return std::nullopt;
    return ModeItems[item].mode;
}

// Draws the list's items as their plain text, each 16 pixels high.
class FixedHeightItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

// Lays the closed list out with a narrow arrow button and a thin left margin, so that the
// chosen item gets the room it needs in the 145 pixel box: "manuellen Link anzeigen" is about
// 122 pixels wide in the fallback face, and the usual layout leaves 118 for it.
class RoomyComboBox : public QProxyStyle {
public:
    static constexpr int ArrowWidth = 17; // as the classic desktop's scroll-bar arrow

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        if (control == CC_ComboBox) {
            const QRect box = option->rect;
            if (part == SC_ComboBoxArrow)
                return QRect(box.right() - ArrowWidth + 1, box.top(), ArrowWidth, box.height());
            if (part == SC_ComboBoxEditField)
                return QRect(box.left() + 2, box.top() + 2, box.width() - ArrowWidth - 3,
                             box.height() - 4);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }

    // The chosen item's text fills that room as Qt's common drawing lays it out; a style such as
    // Adwaita would pad it on its own and cut its end off.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ComboBoxLabel)
            QCommonStyle::drawControl(element, option, painter, widget);
        else
            QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The drop-down list opens below the box where the dialog really is on the screen. Through
// XWayland, weston places a dialog itself without telling Qt, which would open the list where it
// believes the dialog to be (where weston first put it, at the top left); the X server knows
// the dialog's true place, and weston shows the list at the place the X server has for it.
class ModeList : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        QComboBox::showPopup();
        QWidget* dialog = window();
        QWidget* popup = view()->window();
        const std::optional<QPoint> origin = x11::ClientOrigin(*dialog);
        if (!origin || popup == dialog)
            return;
        const QPoint shift = *origin - dialog->mapToGlobal(QPoint(0, 0));
        if (!shift.isNull())
            popup->move(popup->pos() + shift);
    }
};

} // namespace

TForm2::TForm2(Game& game, QWidget* parent) : QWidget(parent, FixedWindowFlags()), game_(game)
{
    SetWindowRole(*this, QAccessible::Dialog);
    setWindowTitle(QStringLiteral("Einstellungen"));
    setFixedSize(326, 162);
    setFont(MorveltFont(11));

    GroupBox1 = new QGroupBox(QStringLiteral("Schwierigkeit"), this);
    GroupBox1->setGeometry(8, 16, 97, 81);
    Edit1 = new AccessibleLineEdit(GroupBox1);
    Edit1->setText(QStringLiteral("1"));
    Edit1->setGeometry(32, 24, 17, 21);
    UpDown1 = new UpDown(*Edit1, MinLevel, MaxLevel, GroupBox1);
    UpDown1->setGeometry(49, 24, 15, 21);

    GroupBox2 = new QGroupBox(QStringLiteral("Highscore Eintrag"), this);
    GroupBox2->setGeometry(120, 16, 185, 81);
    ComboBox1 = new ModeList(GroupBox2);
    ComboBox1->setGeometry(16, 24, 145, 22);
    ComboBox1->setEditable(false);
    for (const ModeItem& item : ModeItems)
        ComboBox1->addItem(QString::fromUtf8(item.text));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setItemDelegate(new FixedHeightItems(ComboBox1));
    // The dialog owns the style; it deletes its children in the order they were made, so the
    // list goes before its style.
    auto* roomy = new RoomyComboBox;
    roomy->setParent(this);
    ComboBox1->setStyle(roomy);

    Button1 = new PushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(96, 112, 75, 25);

    setTabOrder(Edit1, ComboBox1);
    setTabOrder(ComboBox1, Button1);
    Edit1->setFocus();

    NameWidgets({{this, "Form2"},
                 {GroupBox1, "GroupBox1"},
                 {Edit1, "Edit1"},
                 {UpDown1, "UpDown1"},
                 {GroupBox2, "GroupBox2"},
                 {ComboBox1, "ComboBox1"},
                 {Button1, "Button1"}});

    connect(Edit1, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    OnFocusLeft(*this, [this] { Apply(); });
    // A screen reader hears a new level or mode: Orca says nothing of the field's or the list's
    // change itself.
    connect(UpDown1, &UpDown::Stepped, this, [this](int position) {
        if (announcer_)
            announcer_->Announce(QString::number(position));
    });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (announcer_)
            announcer_->Announce(ComboBox1->itemText(item));
    });
    FormCreate();
}

void TForm2::FormCreate()
{
    CentreOnPrimaryScreen(*this);
    UpDown1->SetPosition(game_.Level);
}

void TForm2::FormShow()
{
    Edit1->setText(LevelTextOfInterval(game_.Timer1.Interval()));
}

void TForm2::Edit1Change()
{
    // Whatever was typed or pasted, the field goes back to a valid level at once.
    const QString position = QString::number(UpDown1->Position());
    if (Edit1->text() != position)
        Edit1->setText(position);
}

void TForm2::Button1Click()
{
    Apply();
}

void TForm2::Apply()
{
    ApplySettings(game_, UpDown1->Position(), modeOfItem(ComboBox1->currentIndex()));
    hide();
}

void TForm2::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // The close box applies the values like "OK" does.
    Apply();
    event->accept();
}

} // namespace morvelt
