// SPDX-License-Identifier: MIT
// A bare Qt program with one window: what Qt itself does at start-up, to compare the game with.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt"));
    window.resize(200, 100);
    window.show();
    return app.exec();
}
