#pragma once

#include "platform/ErrorReport.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>

class QAction;
class QKeySequence;
class QMenu;

// Runs `command` with the signal's `arguments`, or with none when it takes
// none. A function template of its own, so that the call not taken is never
// compiled for this command.
template <typename Command, typename... Arguments>
void invokeCommand(const Command &command, const Arguments &...arguments)
{
    if constexpr (std::is_invocable_v<const Command &, const Arguments &...>)
        std::invoke(command, arguments...);
    else
        std::invoke(command);
}

// Connects `signal` of `sender` to `command`, run so that no error escapes
// into Qt's event loop: a failure goes to the general error report, over
// `owner`. The connection ends with `owner`. `command` takes the signal's
// arguments, or none of them.
template <typename Sender, typename Signal, typename Command>
QMetaObject::Connection connectCommand(Sender *sender, Signal signal, QWidget *owner,
                                       Command command,
                                       Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(
        sender, signal, owner,
        [owner, command = std::move(command)](const auto &...arguments) {
            runCommand(owner, [&] { invokeCommand(command, arguments...); });
        },
        type);
}

// A menu command owned by `owner`: an action named `name` in `menu`, running
// `handler` through connectCommand. `hint` is "short|long": the short part is
// the tooltip, the long one goes to the status bar; a hint without a bar is
// both.
QAction *addCommand(QWidget *owner, QMenu *menu, const QString &name, const QString &caption,
                    const QKeySequence &shortcut, const QString &hint,
                    std::function<void()> handler);
