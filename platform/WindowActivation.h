#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// While it lives, the desktop may bring a window of this program to the front
// on behalf of another program that passed its activation token: a second
// copy that handed its files over. Desktops refuse to raise a window for a
// program the user is not working with, unless it shows such a token.
//
// On Wayland the token is Qt's XDG_ACTIVATION_TOKEN, which it hands to the
// compositor when a window next asks to be activated (and then clears); one
// not used by the end is cleared, so no later request shows it stale. On X11
// the token is a startup id, whose "_TIME" part is the moment of the user's
// action: at the end `window`, when shown, asks the window manager to activate
// it as of that moment.
class ActivationTokenScope
{
public:
    ActivationTokenScope(QWidget *window, const QString &token);
    ~ActivationTokenScope();
    ActivationTokenScope(const ActivationTokenScope &) = delete;
    ActivationTokenScope &operator=(const ActivationTokenScope &) = delete;

    // The user's time in a startup id ("…_TIME<n>"); 0 when it has none.
    static quint32 startupTime(const QString &startupId);

private:
    QPointer<QWidget> m_window;
    QString m_token;
    bool m_x11;
};
