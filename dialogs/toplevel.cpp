// SPDX-License-Identifier: MIT
// Helpers shared by the program's top-level windows.
#include "dialogs/toplevel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace morvelt {

Qt::WindowFlags FixedWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

void NameWidgets(std::initializer_list<std::pair<QWidget*, const char*>> widgets)
{
    for (const auto& [widget, name] : widgets)
        widget->setObjectName(QLatin1String(name));
}

void CentreOnPrimaryScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The outer size includes the frame, which only the native window can tell (where the
    // platform learns it only on mapping, the margins are zero and the client size counts).
    window.winId();
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QSize outer = window.size().grownBy(frame);
    const QRect area = screen->geometry();
    const QPoint outerTopLeft(area.x() + area.width() / 2 - outer.width() / 2,
                              area.y() + area.height() / 2 - outer.height() / 2);
    // setGeometry places the client area, whether or not the window has been shown.
    window.setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), window.size()));
}

void ShowNormalRaisedActive(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

namespace {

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
    // The last window of this program that had the focus; another program (no focus window)
    // leaves it as it was.
    auto previous = std::make_shared<QPointer<QWindow>>(QGuiApplication::focusWindow());
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &window,
                     [guard, previous, left = std::move(left)](QWindow* now) {
                         if (!now)
                             return;
                         const QWindow* before = *previous;
                         *previous = now;
                         if (!guard || !guard->isVisible())
                             return;
                         const QWindow* own = guard->windowHandle();
                         if (belongsTo(before, own) && !belongsTo(now, own))
                             left();
                     });
}

} // namespace morvelt
