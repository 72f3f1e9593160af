// SPDX-License-Identifier: MIT
// The program's three windows.
#include "app/program.h"

#include "platform/toplevel.h"

#include <QIcon>

#include <initializer_list>

namespace morvelt {

namespace {

// The main window and the settings dialog carry the small icon as their own; the link dialog and
// the message boxes show the program's. It is set before FormCreate shows the start-up message.
QIcon smallIcon()
{
    return QIcon(QStringLiteral(":/icons/morvelt-16.png"));
}

// The main window's icon: its own small image at 16 pixels, and for the window system's larger
// places (task bar, switcher) the program's icon in the sizes the package installs.
QIcon mainWindowIcon()
{
    QIcon icon = smallIcon();
    for (int size : {32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/morvelt-%1.png").arg(size), QSize(size, size));
    return icon;
}

Game& created(TForm1& form)
{
    form.setWindowIcon(mainWindowIcon());
    // The name a task bar or switcher shows for the window's icon.
    form.setWindowIconText(QStringLiteral("Morvelt"));
    form.FormCreate();
    return form.game();
}

} // namespace

Program::Program(Desktop& desktop) : Form1(desktop), Form2(created(Form1))
{
    Form2.setWindowIcon(smallIcon());
    Form1.SetDialogs(Form2, Form3);
    Form2.SetAnnouncer(Form1.announcer());
    BelongsTo(Form2, Form1);
    BelongsTo(Form3, Form1);
    for (QWidget* window : std::initializer_list<QWidget*>{&Form1, &Form2, &Form3})
        KeepFixedSize(*window);
    Form1.show();
}

} // namespace morvelt
