// SPDX-License-Identifier: MIT
// The program's three windows.
#include "app/program.h"

#include "dialogs/toplevel.h"

#include <QIcon>

namespace morvelt {

namespace {

// The main window and the settings dialog carry the small icon; the link dialog and the message
// boxes show the program's own. It is set before FormCreate shows the start-up message.
QIcon smallIcon()
{
    return QIcon(QStringLiteral(":/icons/morvelt-16.png"));
}

Game& created(TForm1& form)
{
    form.setWindowIcon(smallIcon());
    form.FormCreate();
    return form.game();
}

} // namespace

Program::Program(Desktop& desktop) : Form1(desktop), Form2(created(Form1))
{
    Form2.setWindowIcon(smallIcon());
    Form1.SetDialogs(Form2, Form3);
    BelongsTo(Form2, Form1);
    BelongsTo(Form3, Form1);
    Form1.show();
}

} // namespace morvelt
