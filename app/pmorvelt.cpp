// SPDX-License-Identifier: MIT
// The program: the application, the main window with its FormCreate, the two dialogs, then the
// main window shown and the message loop run.
#include "app/program.h"
#include "app/qtdesktop.h"
#include "generated/version.h"
#include "platform/session.h"
#include "platform/typeface.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    morvelt::QtCommandLine qtCommandLine = morvelt::PrepareSession(argc, argv);
    QApplication app(qtCommandLine.argc, qtCommandLine.argv);
    if (!morvelt::SettleSession())
        return 1;

    QApplication::setApplicationName(QStringLiteral("Morvelt"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(morvelt::build::AppId));
    // The message boxes use the game's face too, so they look the same on every machine.
    QApplication::setFont(morvelt::MorveltFont(11));
    // The program's icon, for the windows without one of their own: the start-up message, the
    // other message boxes and the link dialog.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/morvelt-64.png")));

    // The main window with its FormCreate, the two dialogs, and the main window shown.
    morvelt::QtDesktop desktop;
    morvelt::Program program(desktop);
    return app.exec();
}
