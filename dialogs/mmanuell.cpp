// SPDX-License-Identifier: MIT
// The highscore link dialog.
#include "dialogs/mmanuell.h"

#include "dialogs/pushbutton.h"
#include "platform/accessibility.h"
#include "platform/toplevel.h"
#include "platform/typeface.h"

#include <QClipboard>
#include <QGuiApplication>

namespace morvelt {

TForm3::TForm3(QWidget* parent) : QWidget(parent, FixedWindowFlags())
{
    SetWindowRole(*this, QAccessible::Dialog);
    setWindowTitle(QStringLiteral("Link zur Highscore"));
    setFixedSize(397, 85);
    setFont(MorveltFont(11));

    Edit1 = new AccessibleLineEdit(this);
    Edit1->setAccessibleName(QStringLiteral("Link"));
    Edit1->setGeometry(16, 16, 369, 21);
    // QLineEdit cuts any text set or pasted beyond this length, so an address longer than
    // MaxAddressLength would show and be copied only in part.
    Edit1->setMaxLength(MaxAddressLength);
    Button2 = new PushButton(QStringLiteral("kopieren"), this);
    Button2->setGeometry(112, 48, 75, 25);
    Button1 = new PushButton(QStringLiteral("Abbrechen"), this);
    Button1->setGeometry(200, 48, 75, 25);
    // The tab order runs from the field to "Abbrechen" and then to "kopieren", although "kopieren"
    // sits to the left of "Abbrechen".
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    Edit1->setFocus();

    NameWidgets({{this, "Form3"}, {Edit1, "Edit1"}, {Button2, "Button2"}, {Button1, "Button1"}});

    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    // When the dialog loses the focus, it hides itself just as "Abbrechen" does.
    OnFocusLeft(*this, [this] { hide(); });
    FormCreate();
}

void TForm3::FormCreate()
{
    CentreOnPrimaryScreen(*this);
}

void TForm3::ShowAddress(const QString& url)
{
    ShowNormalRaisedActive(*this);
    // The address goes in after the dialog is shown, and it replaces whatever the field held
    // before.
    Edit1->setText(url);
    // A text just set shows from its start, the cursor before its first character.
    Edit1->setCursorPosition(0);
}

void TForm3::Button1Click()
{
    hide();
}

void TForm3::Button2Click()
{
    // This copies the field's current text, including any edits the user typed since ShowAddress.
    QGuiApplication::clipboard()->setText(Edit1->text());
}

} // namespace morvelt
