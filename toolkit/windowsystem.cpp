#include "windowsystem.h"

#include <QGuiApplication>
#include <QWidget>

#if TWEELO_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointer>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

QMargins FrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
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

bool WindowManagerRuns(xcb_connection_t* connection) {
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, Root(connection), check, XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    return reply && xcb_get_property_value_length(reply.get()) == 4;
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

// Watches the actions that the window manager allows each window with a fixed border: one
// that offers maximize only with resizing (openbox, for one) takes maximize away when resize
// is left out, and then gets resizing back.
class TAllowedActionsWatch : public QAbstractNativeEventFilter {
public:
    static TAllowedActionsWatch& Instance() {
        static TAllowedActionsWatch* watch = [] {
            auto* w = new TAllowedActionsWatch; // lives as long as the application
            qGuiApp->installNativeEventFilter(w);
            QObject::connect(qGuiApp, &QObject::destroyed, [w] { delete w; });
            return w;
        }();
        return *watch;
    }

    void Watch(xcb_connection_t* connection, QWidget* widget, xcb_atom_t motifHints,
               xcb_atom_t allowedActions, xcb_atom_t maximizeHorz) {
        m_connection = connection;
        m_motifHints = motifHints;
        m_allowedActions = allowedActions;
        m_maximizeHorz = maximizeHorz;
        m_windows.insert(static_cast<xcb_window_t>(widget->winId()), widget);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !m_connection)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != m_allowedActions || !m_windows.contains(notify->window))
            return false;
        const QList<xcb_atom_t> actions = AtomsOf(m_connection, notify->window, m_allowedActions);
        if (!actions.isEmpty() && !actions.contains(m_maximizeHorz)) {
            m_windows.remove(notify->window);
            SetMainWindowHints(m_connection, notify->window, m_motifHints, true);
        }
        return false;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_motifHints = XCB_ATOM_NONE;
    xcb_atom_t m_allowedActions = XCB_ATOM_NONE;
    xcb_atom_t m_maximizeHorz = XCB_ATOM_NONE;
    QHash<xcb_window_t, QPointer<QWidget>> m_windows;
};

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

void AskForFixedBorder(QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return;
    const auto [motifHints, allowedActions, maximizeHorz] =
        Atoms(connection, std::array{"_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                                     "_NET_WM_ACTION_MAXIMIZE_HORZ"});
    SetMainWindowHints(connection, static_cast<xcb_window_t>(window->winId()), motifHints, false);
    TAllowedActionsWatch::Instance().Watch(connection, window, motifHints, allowedActions,
                                           maximizeHorz);
}

void AskForBoxBorder(QWidget* window) {
    if (xcb_connection_t* connection = Connection())
        SetMotifHints(connection, static_cast<xcb_window_t>(window->winId()),
                      Atom(connection, "_MOTIF_WM_HINTS"), MwmFuncMove | MwmFuncClose,
                      MwmDecorBorder | MwmDecorTitle | MwmDecorMenu);
}

void RestoreGeometry(QWidget* window, QPoint clientTopLeft, QSize size) {
    xcb_connection_t* connection = Connection();
    if (!connection || !WindowManagerRuns(connection)) {
        window->setGeometry(QRect(clientTopLeft, size));
        return;
    }
    // Static gravity: the position is the client area's own, whatever the frame.
    constexpr uint32_t StaticGravity = 10;
    constexpr uint32_t Position = (1u << 8) | (1u << 9);
    constexpr uint32_t Size = (1u << 10) | (1u << 11);
    constexpr uint32_t FromApplication = 1u << 12;
    const qreal ratio = window->devicePixelRatioF();
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = Atom(connection, "_NET_MOVERESIZE_WINDOW");
    event.data.data32[0] = StaticGravity | Position | Size | FromApplication;
    event.data.data32[1] = static_cast<uint32_t>(qRound(clientTopLeft.x() * ratio));
    event.data.data32[2] = static_cast<uint32_t>(qRound(clientTopLeft.y() * ratio));
    event.data.data32[3] = static_cast<uint32_t>(qRound(size.width() * ratio));
    event.data.data32[4] = static_cast<uint32_t>(qRound(size.height() * ratio));
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

#else

void SetWindowTitleExactly(QWidget* window, const QString& title) {
    window->setWindowTitle(title);
}

void AskForFixedBorder(QWidget*) {}

void AskForBoxBorder(QWidget*) {}

void RestoreGeometry(QWidget* window, QPoint clientTopLeft, QSize size) {
    window->setGeometry(QRect(clientTopLeft, size));
}

#endif
