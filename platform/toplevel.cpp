// SPDX-License-Identifier: MIT
// Helpers shared by the program's top-level windows.
#include "platform/toplevel.h"

#include "platform/x11window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <optional>

namespace morvelt {

Qt::WindowFlags FixedWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
           | Qt::MSWindowsFixedSizeDialogHint;
}

void NameWidgets(std::initializer_list<std::pair<QWidget*, const char*>> widgets)
{
    for (const auto& [widget, name] : widgets)
        widget->setObjectName(QLatin1String(name));
}

namespace {

// Places the client area (the window without its frame). Once the native window exists, a
// hidden widget's geometry would reach it only when shown, and then without the position: the
// window manager would place the window itself.
void placeClient(QWidget& window, QPoint topLeft)
{
    const QRect client(topLeft, window.size());
    window.setGeometry(client);
    if (QWindow* native = window.windowHandle(); native && !window.isVisible()) {
        // A window once moved by its frame (move()) keeps counting its position that way, and
        // the window manager reads the X position by it; a geometry the window already has would
        // change nothing, so it is set through a neighbour.
        native->setGeometry(client.translated(1, 0));
        native->setGeometry(client);
    }
}

} // namespace

void CentreOnPrimaryScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The outer size includes the frame. On X the window manager tells it before the window is
    // mapped; elsewhere Qt knows it once the window has been shown, and zero counts before.
    window.winId();
    const std::optional<QMargins> asked = x11::AskFrameExtents(window);
    const QMargins frame =
        asked.value_or(window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins());
    const QSize outer = window.size().grownBy(frame);
    const QRect area = screen->geometry();
    const QPoint outerTopLeft(area.x() + area.width() / 2 - outer.width() / 2,
                              area.y() + area.height() / 2 - outer.height() / 2);
    placeClient(window, outerTopLeft + QPoint(frame.left(), frame.top()));
    // A window manager that answers late: centred again by its frame once it is known. (Where
    // the window is at that moment says nothing: while the window manager frames it, both Qt and
    // the X server may still have it at the frame's corner.)
    if (!asked && x11::WindowManagerRuns()) {
        QPointer<QWidget> guard(&window);
        x11::WhenFramed(window, [guard] {
            if (guard)
                CentreOnPrimaryScreen(*guard);
        });
    }
}

namespace {

// Remembers where a top-level window was when it was last hidden (the user may have moved it),
// and which window it belongs to.
class Keeper : public QObject {
public:
    explicit Keeper(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    std::optional<QPoint> place;
    QPointer<QWidget> owner;

    // The keyboard goes back to the owner when the window closes with the focus: with no window
    // manager the focus would stay on the root window, and through XWayland on none. A window
    // closed because the focus went to another window of the program leaves it there.
    void giveFocusBack(QWidget& window) const
    {
        if (!owner || !owner->isVisible())
            return;
        const QWindow* focus = QGuiApplication::focusWindow();
        if (focus && focus != window.windowHandle())
            return;
        owner->activateWindow();
    }

    static Keeper& of(QWidget& window)
    {
        // No meta-object of its own, so not findChild (which would take any child object).
        for (QObject* child : window.children())
            if (auto* keeper = dynamic_cast<Keeper*>(child))
                return *keeper;
        return *new Keeper(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            auto* window = static_cast<QWidget*>(watched);
            place = window->geometry().topLeft();
            giveFocusBack(*window);
        }
        return false;
    }
};

} // namespace

void BelongsTo(QWidget& dialog, QWidget& owner)
{
    Keeper::of(dialog).owner = &owner;
}

void ShowNormalRaisedActive(QWidget& window)
{
    Keeper& keeper = Keeper::of(window);
    if (!window.isVisible()) {
        if (keeper.place) {
            placeClient(window, *keeper.place);
            x11::MoveBeforeMapping(window, *keeper.place);
        }
        if (keeper.owner)
            x11::KeepOffTaskbar(window);
        x11::MapNormal(window);
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    if (keeper.owner)
        x11::SetOwner(window, *keeper.owner);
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

namespace {

// Undoes a full-screen or maximised state as soon as the window has it.
class FixedSizeKeeper : public QObject {
public:
    explicit FixedSizeKeeper(QWidget& window) : QObject(&window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))
                QMetaObject::invokeMethod(
                    window,
                    [window] {
                        window->setWindowState(window->windowState()
                                               & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }
};

// On Wayland the compositor may maximise a fixed-size window anyway (weston does when the title
// bar's maximise button, which Qt draws on every window, is clicked), and it ends the program if
// the window then keeps its own size. While the state is asked for or held, the window follows
// the size the compositor gives it; back to normal, it has its own size again.
void followCompositorWhileMaximised(QWidget& window)
{
    QWindow* native = window.windowHandle();
    if (!native || QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QPointer<QWidget> guard(&window);
    QObject::connect(native, &QWindow::windowStateChanged, &window,
                     [guard, native](Qt::WindowState state) {
                         if (!guard)
                             return;
                         if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen) {
                             native->setMinimumSize(QSize(0, 0));
                             native->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                         } else {
                             native->setMinimumSize(guard->minimumSize());
                             native->setMaximumSize(guard->maximumSize());
                         }
                     });
}

} // namespace

void KeepFixedSize(QWidget& window)
{
    for (QObject* child : window.children())
        if (dynamic_cast<FixedSizeKeeper*>(child))
            return; // kept already: a message box is shown more than once
    new FixedSizeKeeper(window);
    window.winId();
    x11::OfferNoResizing(window);
    followCompositorWhileMaximised(window);
}

} // namespace morvelt
