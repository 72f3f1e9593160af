// SPDX-License-Identifier: MIT
// The X11 side of the top-level windows, spoken directly with xcb on Qt's own connection: Qt
// learns a window's frame only once the window is mapped, and it names an owner only for
// dialog-type windows.
#include "platform/x11window.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QMultiHash>
#include <QPointer>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace morvelt::x11 {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (value != XCB_ATOM_NONE)
        known.insert(key, value);
    return value;
}

// The 32-bit values of a property, or nothing when it is missing or of another type.
std::optional<QList<uint32_t>> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                          xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return std::nullopt;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QList<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

xcb_window_t windowOf(const QWidget& widget)
{
    return widget.internalWinId() ? xcb_window_t(widget.internalWinId())
                                  : xcb_window_t(XCB_WINDOW_NONE);
}

// A running window manager names itself on the root window and on its own check window
// (a stale name left by one that ended does not count).
bool managerRuns(xcb_connection_t* c)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto onRoot = property32(c, rootOf(c), check, XCB_ATOM_WINDOW);
    if (!onRoot || onRoot->isEmpty())
        return false;
    const auto onItself = property32(c, onRoot->first(), check, XCB_ATOM_WINDOW);
    return onItself && !onItself->isEmpty() && onItself->first() == onRoot->first();
}

// ... and lists what it supports.
bool managerSupports(xcb_connection_t* c, const char* what)
{
    if (!managerRuns(c))
        return false;
    const auto supported = property32(c, rootOf(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return supported && supported->contains(atom(c, what));
}

std::optional<QMargins> extentsOf(xcb_connection_t* c, xcb_window_t window)
{
    const auto values = property32(c, window, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (!values || values->size() != 4)
        return std::nullopt;
    for (uint32_t v : *values)
        if (v > 1000) // no frame is that wide: a property not meant as a frame
            return std::nullopt;
    // The property holds left, right, top, bottom.
    return QMargins(int(values->at(0)), int(values->at(2)), int(values->at(1)), int(values->at(3)));
}

// The X server counts device pixels, the widgets count device-independent ones.
int toLogical(int devicePixels, const QWidget& window)
{
    return qRound(devicePixels / window.devicePixelRatioF());
}

QMargins toLogical(const QMargins& m, const QWidget& window)
{
    return {toLogical(m.left(), window), toLogical(m.top(), window), toLogical(m.right(), window),
            toLogical(m.bottom(), window)};
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

bool WindowManagerRuns()
{
    xcb_connection_t* c = connection();
    return c && managerRuns(c);
}

std::optional<QMargins> AskFrameExtents(QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    static QHash<int, QMargins> byFlags;
    const int kind = int(window.windowFlags());
    if (const auto it = byFlags.constFind(kind); it != byFlags.constEnd())
        return *it;
    if (!managerSupports(c, "_NET_REQUEST_FRAME_EXTENTS"))
        return std::nullopt;
    window.winId(); // the window manager reads the kind of frame from the native window's hints
    const xcb_window_t w = windowOf(window);
    // The answer is a property on the window. A window mapped before its frame is known may be
    // placed by the window manager itself (openbox does so when the window moves while it maps
    // it), so the answer is waited for, briefly: it usually comes within milliseconds. Reading
    // the property here keeps Qt's own event reader the only one that takes events. An answer
    // that comes later arrives as a property change (WhenFramed).
    sendToRoot(c, w, atom(c, "_NET_REQUEST_FRAME_EXTENTS"), {});
    QElapsedTimer waited;
    waited.start();
    do {
        if (const auto extents = extentsOf(c, w)) {
            const QMargins logical = toLogical(*extents, window);
            byFlags.insert(kind, logical);
            return logical;
        }
        QThread::msleep(4);
    } while (!waited.hasExpired(FrameWaitMs));
    return std::nullopt;
}

namespace {

// Hands each change of a window's frame extents, as the X server reports it to Qt, to the
// callbacks waiting for that window.
class FrameWatch : public QAbstractNativeEventFilter {
public:
    static FrameWatch& instance()
    {
        static FrameWatch* watch = [] {
            auto* w = new FrameWatch; // lives as long as the program
            qGuiApp->installNativeEventFilter(w);
            return w;
        }();
        return *watch;
    }

    struct Waiting {
        QPointer<QWidget> window;
        std::function<void()> framed;
    };
    QMultiHash<xcb_window_t, Waiting> waiting;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (waiting.isEmpty() || type != QByteArrayLiteral("xcb_generic_event_t"))
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* c = connection();
        if (!c || change->state != XCB_PROPERTY_NEW_VALUE
            || change->atom != atom(c, "_NET_FRAME_EXTENTS") || !waiting.contains(change->window))
            return false;
        // Called once Qt has passed the event on: a callback may move or show the window.
        const QList<Waiting> ready = waiting.values(change->window);
        waiting.remove(change->window);
        for (const Waiting& w : ready)
            QMetaObject::invokeMethod(
                qGuiApp,
                [w] {
                    if (w.window)
                        w.framed();
                },
                Qt::QueuedConnection);
        return false;
    }
};

} // namespace

void WhenFramed(QWidget& window, std::function<void()> framed)
{
    xcb_connection_t* c = connection();
    window.winId();
    const xcb_window_t w = windowOf(window);
    if (!c || w == XCB_WINDOW_NONE)
        return;
    FrameWatch::instance().waiting.insert(w, {QPointer<QWidget>(&window), std::move(framed)});
}

std::optional<QPoint> ClientOrigin(const QWidget& window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t w = windowOf(window);
    if (!c || w == XCB_WINDOW_NONE)
        return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, rootOf(c), 0, 0), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(toLogical(reply->dst_x, window), toLogical(reply->dst_y, window));
}

void MoveBeforeMapping(QWidget& window, QPoint clientTopLeft)
{
    xcb_connection_t* c = connection();
    const xcb_window_t w = windowOf(window);
    if (!c || w == XCB_WINDOW_NONE || window.isVisible())
        return;
    // Only a window the window manager has given back to the screen: inside its frame the
    // position would be the frame's business.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree || tree->parent != tree->root)
        return;
    const qreal ratio = window.devicePixelRatioF();
    const std::array<uint32_t, 2> values = {uint32_t(qRound(clientTopLeft.x() * ratio)),
                                            uint32_t(qRound(clientTopLeft.y() * ratio))};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
    xcb_flush(c);
}

void MapNormal(QWidget& window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t w = windowOf(window);
    if (!c || w == XCB_WINDOW_NONE || window.isVisible())
        return;
    // WM_HINTS: flags, input, initial state, and six more fields.
    constexpr uint32_t StateHint = 1u << 1, NormalState = 1;
    QList<uint32_t> hints =
        property32(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS).value_or(QList<uint32_t>());
    hints.resize(std::max<qsizetype>(hints.size(), 9));
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints.size()), hints.constData());
    xcb_flush(c);
}

void KeepOffTaskbar(QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c || window.isVisible())
        return;
    window.winId();
    const xcb_window_t w = windowOf(window);
    // Qt adds its own states to these when it maps the window.
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    QList<uint32_t> states = property32(c, w, state, XCB_ATOM_ATOM).value_or(QList<uint32_t>());
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (const xcb_atom_t a = atom(c, name); !states.contains(a))
            states.append(a);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.constData());
    xcb_flush(c);
}

void SetOwner(QWidget& dialog, const QWidget& owner)
{
    xcb_connection_t* c = connection();
    const xcb_window_t w = windowOf(dialog);
    const xcb_window_t ownerWindow = windowOf(owner);
    if (!c || w == XCB_WINDOW_NONE || ownerWindow == XCB_WINDOW_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                        1, &ownerWindow);
    xcb_flush(c);
}

void OfferNoResizing(QWidget& window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t w = windowOf(window);
    if (!c || w == XCB_WINDOW_NONE)
        return;
    // flags, functions, decorations, input mode, status
    constexpr uint32_t FunctionsGiven = 1u << 0;
    constexpr uint32_t AllFunctions = 1u << 0, Resize = 1u << 1, Maximize = 1u << 4;
    const xcb_atom_t hintsAtom = atom(c, "_MOTIF_WM_HINTS");
    QList<uint32_t> hints = property32(c, w, hintsAtom, hintsAtom).value_or(QList<uint32_t>());
    if (hints.size() < 5 || !(hints[0] & FunctionsGiven))
        return;
    hints[1] &= ~(AllFunctions | Resize | Maximize);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, hintsAtom, hintsAtom, 32,
                        uint32_t(hints.size()), hints.constData());
    xcb_flush(c);
}

} // namespace morvelt::x11
