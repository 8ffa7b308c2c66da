/*
 * Passes an activation token on to the desktop for the lifetime of a scope object. Off xcb, the
 * constructor puts the token in the process environment and the destructor unsets it. On xcb all
 * the work waits for the destructor, which parses a time from the token and messages the root
 * window.
 */
#include "WindowActivation.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

const char WaylandTokenVariable[] = "XDG_ACTIVATION_TOKEN";

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The inner call queues the request and the outer one blocks for the reply, which is null on
    // failure and otherwise ours to free.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window manager's activation request of an application, as of `time`.
void requestActivation(xcb_connection_t *connection, xcb_window_t window, quint32 time)
{
    const xcb_atom_t activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (activeWindow == XCB_ATOM_NONE || !screen)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindow;
    message.data.data32[0] = 1; // from an application
    message.data.data32[1] = time;
    message.data.data32[2] = XCB_NONE;
    // Window managers listen on the root window with these masks, so the target is named inside
    // the message.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // xcb buffers requests; unflushed, this one could sit unsent.
    xcb_flush(connection);
}

} // namespace

ActivationTokenScope::ActivationTokenScope(QWidget *window, const QString &token)
    : m_window(window), m_token(token),
      m_x11(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    if (!m_token.isEmpty() && !m_x11)
        qputenv(WaylandTokenVariable, m_token.toLatin1());
}

ActivationTokenScope::~ActivationTokenScope()
{
    if (m_token.isEmpty())
        return;
    if (!m_x11) {
        qunsetenv(WaylandTokenVariable);
        return;
    }
    const quint32 time = startupTime(m_token);
    // The QPointer is null if the window was destroyed meanwhile.
    if (!m_window || !m_window->isVisible() || time == 0)
        return;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        requestActivation(x11->connection(), xcb_window_t(m_window->window()->winId()), time);
}

quint32 ActivationTokenScope::startupTime(const QString &startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    // Skips the five characters of "_TIME": "ab_TIME42" gives at = 2 and 42; trailing text or
    // overflow gives 0.
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}
