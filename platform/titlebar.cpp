// SPDX-License-Identifier: MIT
// A title bar drawn by the window itself, for compositors that leave the decorations to the
// programs. The compositor is asked once, on Qt's own Wayland connection but with an event queue
// of its own, so that no event meant for Qt is dispatched here.
#include "platform/titlebar.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <qpa/qplatformnativeinterface.h>
#include <QPainter>
#include <QWindow>

#include <wayland-client.h>

#include <cstring>

namespace morvelt {

namespace {

// Whether the compositor offers server-side decorations (xdg-decoration): then Qt asks for them
// and draws no title bar of its own.
bool compositorDecorates()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native ? static_cast<wl_display*>(
                        native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")))
                           : nullptr;
    if (!display)
        return false;
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &offered);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    return offered;
}

class TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget& window) : QWidget(&window)
    {
        setObjectName(QStringLiteral("ownTitleBar"));
        // The application's face, not the window's own (the main window's serves the game-over
        // text).
        setFont(QApplication::font());
        setFixedHeight(qMax(24, fontMetrics().height() + 10));
        window.installEventFilter(this);
    }

    enum Button { None, Close, Minimise };

    QRect buttonRect(Button button) const
    {
        const int side = height() - 8;
        const QRect close(width() - 4 - side, 4, side, side);
        if (button == Close)
            return close;
        // Windows have a minimise box, dialog-type ones (the message boxes) none.
        if (button == Minimise && window()->windowType() == Qt::Window)
            return close.translated(-side - 4, 0);
        return {};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window()) {
            switch (event->type()) {
            case QEvent::Resize: setGeometry(0, 0, window()->width(), height()); break;
            case QEvent::WindowTitleChange:
            case QEvent::ActivationChange: update(); break;
            default: break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool active = window()->isActiveWindow();
        p.fillRect(rect(), palette().color(QPalette::Window).darker(active ? 125 : 108));
        p.setPen(palette().color(QPalette::WindowText));
        const QRect minimise = buttonRect(Minimise);
        const int textRight = (minimise.isValid() ? minimise : buttonRect(Close)).left() - 8;
        p.drawText(QRect(8, 0, textRight - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   window()->windowTitle());
        p.setRenderHint(QPainter::Antialiasing);
        for (Button button : {Close, Minimise}) {
            const QRect r = buttonRect(button);
            if (!r.isValid())
                continue;
            if (button == pressed_)
                p.fillRect(r, palette().color(QPalette::Window).darker(160));
            p.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
            const QRectF glyph = QRectF(r).adjusted(r.width() * 0.3, r.height() * 0.3,
                                                    -r.width() * 0.3, -r.height() * 0.3);
            if (button == Close) {
                p.drawLine(glyph.topLeft(), glyph.bottomRight());
                p.drawLine(glyph.topRight(), glyph.bottomLeft());
            } else {
                p.drawLine(glyph.bottomLeft(), glyph.bottomRight());
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = at(event->position().toPoint());
        if (pressed_ != None)
            update();
        else if (QWindow* native = window()->windowHandle())
            native->startSystemMove();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || pressed_ == None)
            return;
        const Button released = at(event->position().toPoint());
        const Button pressed = pressed_;
        pressed_ = None;
        update();
        if (released != pressed)
            return;
        if (pressed == Close)
            window()->close();
        else
            window()->showMinimized();
    }

private:
    Button at(QPoint point) const
    {
        for (Button button : {Close, Minimise})
            if (buttonRect(button).contains(point))
                return button;
        return None;
    }

    Button pressed_ = None;
};

} // namespace

bool DrawsOwnTitleBars()
{
    static const bool own = QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
                            && !qEnvironmentVariableIsSet("QT_WAYLAND_DECORATION")
                            && !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION")
                            && !compositorDecorates();
    return own;
}

void GiveOwnTitleBar(QWidget& window)
{
    if (!window.isWindow() || !DrawsOwnTitleBars())
        return;
    // No meta-object of its own, so not findChild (which would take any child widget).
    for (QObject* child : window.children())
        if (dynamic_cast<TitleBar*>(child))
            return;
    // Only the kind of window and the frameless hint: Qt takes the hint back from a window that
    // asks for title bar buttons.
    window.setWindowFlags((window.windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    auto* bar = new TitleBar(window);
    const int h = bar->height();
    if (window.layout()) {
        QMargins m = window.contentsMargins();
        m.setTop(m.top() + h);
        window.setContentsMargins(m);
    } else {
        for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != bar && !child->isWindow())
                child->move(child->pos() + QPoint(0, h));
        const QSize grown = window.size() + QSize(0, h);
        if (window.minimumSize() == window.maximumSize())
            window.setFixedSize(grown);
        else
            window.resize(grown);
    }
    bar->setGeometry(0, 0, window.width(), h);
    bar->raise();
}

} // namespace morvelt
