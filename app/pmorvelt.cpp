// The program: creates the main window and the two dialogs, then runs the message loop.
#include "app/desktop.h"
#include "app/mmain.h"
#include "dialogs/mmanuell.h"
#include "dialogs/mschwierigkeit.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts with a long message when it finds no display; say it in one line instead.
bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fputs("morvelt: no display found (DISPLAY is not set); start it on a desktop or under xvfb-run.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvelt"));
    QGuiApplication::setDesktopFileName(QStringLiteral("morvelt"));

    morvelt::QtDesktop desktop;
    morvelt::TForm1 Form1(desktop);
    Form1.FormCreate();
    morvelt::TForm2 Form2(Form1.game());
    morvelt::TForm3 Form3;
    Form1.SetDialogs(&Form2, &Form3);

    Form1.show();
    return app.exec();
}
