// Helpers shared by the program's top-level windows.
#include "dialogs/windows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace morvelt {

Qt::WindowFlags FixedWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

// move() positions the frame's top-left corner, so the outer size is what gets centred. Example: a
// screen 1920 wide at x 0 and a frame 400 wide give x 760.
void CentreOnPrimaryScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QRect outer = window.frameGeometry();
    window.move(area.x() + area.width() / 2 - outer.width() / 2,
                area.y() + area.height() / 2 - outer.height() / 2);
}

namespace {

// True when candidate is owner or is transiently parented to it, directly or through a chain of
// parents; null gives false.
bool belongsTo(const QWindow* candidate, const QWindow* owner)
{
    for (const QWindow* w = candidate; w; w = w->transientParent())
        if (w == owner)
            return true;
    return false;
}

} // namespace

void OnFocusLeft(QWidget& window, std::function<void()> left)
{
    QPointer<QWidget> guard(&window);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &window,
                     [guard, left = std::move(left)](QWindow* now) {
                         // A null focus window (focus went to another program) is ignored, as is
                         // any change while the window is hidden.
                         if (!guard || !guard->isVisible() || !now)
                             return;
                         const QWindow* own = guard->windowHandle();
                         // Focus moving to the window itself or its own dialogs is not leaving;
                         // any other window of this program triggers left.
                         if (belongsTo(now, own))
                             return;
                         left();
                     });
}

} // namespace morvelt
