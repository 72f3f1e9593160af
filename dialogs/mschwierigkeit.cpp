// SPDX-License-Identifier: MIT
// The settings dialog.
#include "dialogs/mschwierigkeit.h"

#include "dialogs/windows.h"
#include "game/fonts.h"
#include "game/settings.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace morvelt {

namespace {

// Draws the list's items as their plain text, each 16 pixels high.
class FixedHeightItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

} // namespace

TForm2::TForm2(Game& game, QWidget* parent) : QWidget(parent, FixedWindowFlags()), game_(game)
{
    setWindowTitle(QStringLiteral("Einstellungen"));
    setFixedSize(326, 162);
    setFont(MorveltFont(11));

    GroupBox1 = new QGroupBox(QStringLiteral("Schwierigkeit"), this);
    GroupBox1->setGeometry(8, 16, 97, 81);
    Edit1 = new QLineEdit(QStringLiteral("1"), GroupBox1);
    Edit1->setGeometry(32, 24, 17, 21);
    UpDown1 = new UpDown(*Edit1, MinLevel, MaxLevel, GroupBox1);
    UpDown1->setGeometry(49, 24, 15, 21);

    GroupBox2 = new QGroupBox(QStringLiteral("Highscore Eintrag"), this);
    GroupBox2->setGeometry(120, 16, 185, 81);
    ComboBox1 = new QComboBox(GroupBox2);
    ComboBox1->setGeometry(16, 24, 145, 22);
    ComboBox1->setEditable(false);
    ComboBox1->addItems({QStringLiteral("fragen nach Autoeintrag"), QStringLiteral("manuellen Link anzeigen"),
                         QStringLiteral("Ausschalten")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setItemDelegate(new FixedHeightItems(ComboBox1));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(96, 112, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    setTabOrder(Edit1, ComboBox1);
    setTabOrder(ComboBox1, Button1);
    Edit1->setFocus();

    connect(Edit1, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    OnFocusLeft(*this, [this] { Apply(); });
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
    const int level = UpDown1->Position();
    game_.Timer1.SetInterval(IntervalOfLevel(level));
    game_.Level = level;
    ApplyHighscoreMode(game_, ComboBox1->currentIndex());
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
