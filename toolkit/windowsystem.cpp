#include "windowsystem.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#if TWEELO_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointer>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#endif

QMargins FrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

QMargins UnscaledFrame(QMargins native, qreal ratio) {
    return {qRound(native.left() / ratio), qRound(native.top() / ratio),
            qRound(native.right() / ratio), qRound(native.bottom() / ratio)};
}

#if TWEELO_HAVE_XCB
namespace {

xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atoms of `names`, all asked for before any answer is awaited: one round trip to the
// server, however many, while the window is being made.
template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* connection,
                                const std::array<const char*, N>& names) {
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms;
    for (std::size_t i = 0; i < N; ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    return Atoms(connection, std::array{name})[0];
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The atoms a window property holds; empty when it is not set.
QList<xcb_atom_t> AtomsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    QList<xcb_atom_t> atoms;
    if (!reply || reply->format != 32)
        return atoms;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        atoms.append(values[i]);
    return atoms;
}

// The window by which a running window manager makes itself known; none when none runs.
xcb_window_t SupportingWindow(xcb_connection_t* connection) {
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, Root(connection), check, XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool WindowManagerRuns(xcb_connection_t* connection) {
    return SupportingWindow(connection) != XCB_WINDOW_NONE;
}

// The Motif window manager hints: which functions the window manager offers and which parts
// of the frame it draws. Qt always asks for resizing; these leave it out.
enum : uint32_t {
    MwmHintsFunctions = 1,
    MwmHintsDecorations = 2,
    MwmFuncResize = 2,
    MwmFuncMove = 4,
    MwmFuncMinimize = 8,
    MwmFuncMaximize = 16,
    MwmFuncClose = 32,
    MwmDecorBorder = 2,
    MwmDecorTitle = 8,
    MwmDecorMenu = 16,
    MwmDecorMinimize = 32,
    MwmDecorMaximize = 64,
};

void SetMotifHints(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom,
                   uint32_t functions, uint32_t decorations) {
    const std::array<uint32_t, 5> hints = {MwmHintsFunctions | MwmHintsDecorations, functions,
                                           decorations, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, hints.size(),
                        hints.data());
    xcb_flush(connection);
}

// A main window: no resize handle in the frame, whichever functions are offered.
void SetMainWindowHints(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom,
                        bool resizable) {
    SetMotifHints(connection, window, atom,
                  MwmFuncMove | MwmFuncMinimize | MwmFuncMaximize | MwmFuncClose |
                      (resizable ? uint32_t(MwmFuncResize) : 0u),
                  MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | MwmDecorMinimize |
                      MwmDecorMaximize);
}

// A border drag grows the window only by whole steps of this many pixels from its designed
// size: no screen is that large, so no drag ever shows another size. Window managers that
// read only the size hints for resizing still maximize such a window to the whole screen.
constexpr int NoDragStep = 10000;

void AllowNoDraggedSize(QWidget* window, QSize clientSize) {
    window->setBaseSize(clientSize);
    window->setSizeIncrement(NoDragStep, NoDragStep);
}

// The name the running window manager gives itself; empty when none runs.
QByteArray WindowManagerName(xcb_connection_t* connection) {
    const xcb_window_t supporting = SupportingWindow(connection);
    if (supporting == XCB_WINDOW_NONE)
        return {};
    const auto [name, utf8] = Atoms(connection, std::array{"_NET_WM_NAME", "UTF8_STRING"});
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, supporting, name, utf8, 0, 256), nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Watches what the window manager says of the toolkit's windows: the actions it allows a
// window with a fixed border, and the frame it puts around a window.
class TWindowWatch : public QAbstractNativeEventFilter {
public:
    static TWindowWatch& Instance(xcb_connection_t* connection) {
        static TWindowWatch* watch = [connection] {
            auto* w = new TWindowWatch(connection); // lives as long as the application
            qGuiApp->installNativeEventFilter(w);
            QObject::connect(qGuiApp, &QObject::destroyed, [w] { delete w; });
            return w;
        }();
        return *watch;
    }

    // A window manager that takes no resizing from the Motif hints either offers maximize
    // only with resizing (it takes maximize away when resize is left out), or offers
    // resizing all the same: either way only the size hints keep a drag from showing
    // another size.
    void WatchAllowedActions(QWidget* widget, QSize clientSize) {
        m_allowed.insert(static_cast<xcb_window_t>(widget->winId()), {widget, clientSize});
    }

    void WatchFrame(QWidget* widget, std::function<void(QMargins)> framed) {
        m_framed.insert(static_cast<xcb_window_t>(widget->winId()), {widget, std::move(framed)});
    }

    void WatchKeyboardGrabEnd(QWidget* widget, std::function<void()> done) {
        m_grabEnd.insert(static_cast<xcb_window_t>(widget->winId()), {widget, std::move(done)});
    }

    void WatchFocusBeside(QWidget* box) { m_box = box; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->mode == XCB_NOTIFY_MODE_UNGRAB && m_grabEnd.contains(focus->event))
                GrabEnded(focus->event);
            else if (focus->mode == XCB_NOTIFY_MODE_NORMAL && m_box && m_box->isVisible() &&
                     focus->event != static_cast<xcb_window_t>(m_box->winId())) {
                // The program has the keys, so it may hand them on among its own windows;
                // KWin refuses to activate the box on request here.
                xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT,
                                    static_cast<xcb_window_t>(m_box->winId()), XCB_CURRENT_TIME);
                xcb_flush(m_connection);
            }
            return false;
        }
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom == m_allowedActions && m_allowed.contains(notify->window))
            AllowedActionsChanged(notify->window);
        else if (notify->atom == m_frameExtents && m_framed.contains(notify->window))
            FrameChanged(notify->window);
        return false;
    }

private:
    explicit TWindowWatch(xcb_connection_t* connection) : m_connection(connection) {
        const auto atoms =
            Atoms(connection, std::array{"_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                                         "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE",
                                         "_NET_FRAME_EXTENTS"});
        m_motifHints = atoms[0];
        m_allowedActions = atoms[1];
        m_maximizeHorz = atoms[2];
        m_resize = atoms[3];
        m_frameExtents = atoms[4];
    }

    void AllowedActionsChanged(xcb_window_t window) {
        const QList<xcb_atom_t> actions = AtomsOf(m_connection, window, m_allowedActions);
        if (actions.isEmpty())
            return;
        const auto [widget, clientSize] = m_allowed.take(window);
        if (!widget)
            return;
        if (!actions.contains(m_maximizeHorz))
            SetMainWindowHints(m_connection, window, m_motifHints, true);
        else if (actions.contains(m_resize))
            AllowNoDraggedSize(widget, clientSize);
    }

    void FrameChanged(xcb_window_t window) {
        const auto& [widget, framed] = m_framed[window];
        if (!widget) {
            m_framed.remove(window);
            return;
        }
        // Read here: Qt does not always read a frame again when it changes.
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, window, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
            return;
        const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // _NET_FRAME_EXTENTS: left, right, top, bottom.
        const QMargins frame{int(e[0]), int(e[2]), int(e[1]), int(e[3])};
        QTimer::singleShot(0, widget, [widget = widget, framed = framed, frame] {
            if (widget)
                framed(frame);
        });
    }

    void GrabEnded(xcb_window_t window) {
        const auto& [widget, done] = m_grabEnd[window];
        if (!widget) {
            m_grabEnd.remove(window);
            return;
        }
        QTimer::singleShot(0, widget, [widget = widget, done = done] {
            if (widget)
                done();
        });
    }

    xcb_connection_t* m_connection;
    xcb_atom_t m_motifHints = XCB_ATOM_NONE;
    xcb_atom_t m_allowedActions = XCB_ATOM_NONE;
    xcb_atom_t m_maximizeHorz = XCB_ATOM_NONE;
    xcb_atom_t m_resize = XCB_ATOM_NONE;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
    QHash<xcb_window_t, std::pair<QPointer<QWidget>, QSize>> m_allowed;
    QHash<xcb_window_t, std::pair<QPointer<QWidget>, std::function<void(QMargins)>>> m_framed;
    QHash<xcb_window_t, std::pair<QPointer<QWidget>, std::function<void()>>> m_grabEnd;
    QPointer<QWidget> m_box;
};

// The screen's work area in its own pixels. Qt keeps a screen's top-left corner in those
// pixels and scales the rest from there.
QRect WorkArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    const QPoint origin = screen->geometry().topLeft();
    return QRect(origin + (area.topLeft() - origin) * ratio, area.size() * ratio);
}

// `topLeft` moved up and left just as far as `outer` needs to fit in `area`.
QPoint Fitted(QPoint topLeft, QSize outer, const QRect& area) {
    return {
        std::max(area.left(), std::min(topLeft.x(), area.left() + area.width() - outer.width())),
        std::max(area.top(), std::min(topLeft.y(), area.top() + area.height() - outer.height()))};
}

// The heads Xinerama reports, in the root window's pixels; none where it is not active.
QList<QRect> XineramaHeads(xcb_connection_t* connection) {
    QList<QRect> heads;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_xinerama_id);
    if (!extension || !extension->present)
        return heads;
    const xcb_xinerama_is_active_cookie_t activeCookie = xcb_xinerama_is_active(connection);
    const xcb_xinerama_query_screens_cookie_t screensCookie =
        xcb_xinerama_query_screens(connection);
    std::unique_ptr<xcb_xinerama_is_active_reply_t, decltype(&std::free)> active(
        xcb_xinerama_is_active_reply(connection, activeCookie, nullptr), &std::free);
    std::unique_ptr<xcb_xinerama_query_screens_reply_t, decltype(&std::free)> screens(
        xcb_xinerama_query_screens_reply(connection, screensCookie, nullptr), &std::free);
    if (!active || !active->state || !screens)
        return heads;
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(screens.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(screens.get());
    for (int i = 0; i < count; ++i) {
        if (info[i].width > 0 && info[i].height > 0)
            heads.append(QRect(info[i].x_org, info[i].y_org, info[i].width, info[i].height));
    }
    return heads;
}

// How far `point` lies outside `rect`, in both directions together; 0 inside.
int DistanceOutside(QPoint point, const QRect& rect) {
    const int dx = std::max({rect.left() - point.x(), 0, point.x() - rect.right()});
    const int dy = std::max({rect.top() - point.y(), 0, point.y() - rect.bottom()});
    return dx + dy;
}

void ConfigurePosition(xcb_connection_t* connection, QWidget* window, QPoint topLeft) {
    const std::array<int32_t, 2> values = {topLeft.x(), topLeft.y()};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         reinterpret_cast<const uint32_t*>(values.data()));
    xcb_flush(connection);
}

} // namespace

void SetWindowTitleExactly(QWidget* window, const QString& title) {
    window->setWindowTitle(title);
    xcb_connection_t* connection = title.isEmpty() ? Connection() : nullptr;
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    const auto [name, utf8] = Atoms(connection, std::array{"_NET_WM_NAME", "UTF8_STRING"});
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, utf8, 8, 0, "");
    xcb_flush(connection);
}

void AskForFixedBorder(QWidget* window, QSize clientSize) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t motifHints = Atom(connection, "_MOTIF_WM_HINTS");
    const QByteArray manager = WindowManagerName(connection);
    if (manager == "KWin") {
        // KWin offers maximize only with resizing, and keeps size steps when it maximizes:
        // the border stays fixed, and the window is not maximized there.
        SetMainWindowHints(connection, id, motifHints, false);
        window->setMaximumSize(clientSize);
    } else if (manager == "Openbox") {
        // Openbox offers maximize only with resizing, and resizes from the keyboard by whole
        // size steps: the window undoes each size it is given.
        SetMainWindowHints(connection, id, motifHints, true);
    } else if (manager == "Mutter" || manager == "Metacity" || manager == "GNOME Shell") {
        // These take resizing from the size hints alone.
        SetMainWindowHints(connection, id, motifHints, false);
        AllowNoDraggedSize(window, clientSize);
    } else {
        // Others (icewm, xfwm4) keep a fixed border with maximize from the Motif hints; one
        // that does not is known by the actions it then allows.
        SetMainWindowHints(connection, id, motifHints, false);
        TWindowWatch::Instance(connection).WatchAllowedActions(window, clientSize);
    }
}

void AskForBoxBorder(QWidget* window) {
    if (xcb_connection_t* connection = Connection())
        SetMotifHints(connection, static_cast<xcb_window_t>(window->winId()),
                      Atom(connection, "_MOTIF_WM_HINTS"), MwmFuncMove | MwmFuncClose,
                      MwmDecorBorder | MwmDecorTitle | MwmDecorMenu);
}

void PlaceOuterTopLeft(QWidget* window, QPoint topLeft) {
    xcb_connection_t* connection = Connection();
    if (!connection) {
        window->move(topLeft);
        return;
    }
    // Qt would scale the place with the density; the place is in the screen's pixels.
    const QRect area = WorkArea(window);
    const QSize client = window->size() * window->devicePixelRatioF();
    const QPoint placed = Fitted(topLeft, client, area);
    // Where Qt's own request already says it (no density to scale by, nothing to fit), one of
    // ours would only make weston's window manager drop the position the size hints give.
    if (placed != topLeft || window->devicePixelRatioF() != 1.0)
        ConfigurePosition(connection, window, placed);
    // Once the frame is known it counts too, unless the window was moved meanwhile: the first
    // frame only. A later one comes with a maximize (openbox takes the border away), and Qt
    // may not yet know the window's new place then: a move would unmaximize it at 0,0.
    auto fitted = std::make_shared<bool>(false);
    WatchFrame(window, [window, placed, area, fitted](QMargins frame) {
        if (frame.isNull() || *fitted)
            return;
        *fitted = true;
        // Qt may not have heard yet that the client moved into the frame.
        const qreal ratio = window->devicePixelRatioF();
        const QPoint client = window->geometry().topLeft() * ratio;
        if ((client - placed - QPoint(frame.left(), frame.top())).manhattanLength() > 2 &&
            (client - placed).manhattanLength() > 2)
            return;
        const QPoint inside = Fitted(placed, (window->size() * ratio).grownBy(frame), area);
        if (inside != placed) {
            if (xcb_connection_t* c = Connection())
                ConfigurePosition(c, window, inside);
        }
    });
}

QRect HeadGeometry(const QScreen* screen, std::optional<QPoint> point) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return screen->geometry();
    const QList<QRect> heads = XineramaHeads(connection);
    // Where Qt knows every head as a screen of its own (RandR monitors), Qt's word stands.
    if (heads.size() <= QGuiApplication::screens().size())
        return screen->geometry();
    // Qt keeps a screen's top-left corner in the screen's own pixels and scales the rest from
    // there.
    const qreal ratio = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const auto toQt = [&](const QRect& head) {
        return QRect(origin + (head.topLeft() - origin) / ratio, head.size() / ratio);
    };
    if (!point)
        return toQt(heads.first());
    const QPoint native = origin + (*point - origin) * ratio;
    const auto nearest =
        std::min_element(heads.begin(), heads.end(), [native](const QRect& a, const QRect& b) {
            return DistanceOutside(native, a) < DistanceOutside(native, b);
        });
    return toQt(*nearest);
}

bool IsMaximizedByWindowManager(const QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (!connection || !WindowManagerRuns(connection))
        return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const auto [state, vert, horz, full] =
        Atoms(connection, std::array{"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                     "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"});
    const QList<xcb_atom_t> states =
        AtomsOf(connection, static_cast<xcb_window_t>(window->winId()), state);
    return states.contains(vert) || states.contains(horz) || states.contains(full);
}

void WatchFrame(QWidget* window, std::function<void(QMargins frame)> framed) {
    if (xcb_connection_t* connection = Connection())
        TWindowWatch::Instance(connection).WatchFrame(window, std::move(framed));
}

QMargins FrameBeforeShowing(QWidget* window, QMargins guess) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return guess;
    if (!WindowManagerRuns(connection))
        return {};
    // KWin does not answer: the box would only wait.
    if (WindowManagerName(connection) == "KWin")
        return guess;
    // The answer comes as a change of the window's property (openbox answers at once,
    // metacity in about 0.2 s); a window manager that does not know the request never
    // answers, and then the guess stands.
    constexpr int AnswerMilliseconds = 500;
    QEventLoop loop;
    auto answer = std::make_shared<std::optional<QMargins>>();
    const qreal ratio = window->devicePixelRatioF();
    WatchFrame(window, [answer, ratio, waiting = QPointer<QEventLoop>(&loop)](QMargins frame) {
        *answer = UnscaledFrame(frame, ratio);
        if (waiting)
            waiting->quit();
    });
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    QTimer::singleShot(AnswerMilliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    WatchFrame(window, [](QMargins) {});
    return answer->value_or(guess);
}

void WatchKeyboardGrabEnd(QWidget* window, std::function<void()> done) {
    if (xcb_connection_t* connection = Connection())
        TWindowWatch::Instance(connection).WatchKeyboardGrabEnd(window, std::move(done));
}

void KeepFocusInBox(QWidget* box) {
    if (xcb_connection_t* connection = Connection())
        TWindowWatch::Instance(connection).WatchFocusBeside(box);
}

void RestoreSize(QWidget* window, QSize size) {
    xcb_connection_t* connection = Connection();
    if (!connection) {
        window->resize(size);
        return;
    }
    const QSize native = size * window->devicePixelRatioF();
    const std::array<uint32_t, 2> values = {static_cast<uint32_t>(native.width()),
                                            static_cast<uint32_t>(native.height())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values.data());
    xcb_flush(connection);
}

#else

void SetWindowTitleExactly(QWidget* window, const QString& title) {
    window->setWindowTitle(title);
}

void AskForFixedBorder(QWidget*, QSize) {}

void AskForBoxBorder(QWidget*) {}

void PlaceOuterTopLeft(QWidget* window, QPoint topLeft) {
    window->move(topLeft);
}

bool IsMaximizedByWindowManager(const QWidget* window) {
    return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

QRect HeadGeometry(const QScreen* screen, std::optional<QPoint>) {
    return screen->geometry();
}

void WatchFrame(QWidget*, std::function<void(QMargins)>) {}

void WatchKeyboardGrabEnd(QWidget*, std::function<void()>) {}

void KeepFocusInBox(QWidget*) {}

QMargins FrameBeforeShowing(QWidget*, QMargins guess) {
    return guess;
}

void RestoreSize(QWidget* window, QSize size) {
    window->resize(size);
}

#endif

bool NearlyFillsWorkArea(const QWidget* window) {
    // The frame's size is not known for sure at that moment (openbox takes the border away as
    // it maximizes), and a maximize may be one way only, or come one way first (metacity):
    // nine tenths of the work area's width or height is a maximize, not a drag.
    const QScreen* screen = window->screen();
    if (!screen)
        return false;
    const QSize area = screen->availableGeometry().size();
    const QSize size = window->size();
    const auto nearly = [](int length, int areaLength) {
        return length <= areaLength && length * 10 >= areaLength * 9;
    };
    return size.width() <= area.width() && size.height() <= area.height() &&
           (nearly(size.width(), area.width()) || nearly(size.height(), area.height()));
}
