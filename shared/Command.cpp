/*
 * Builds one menu action, owned by the given widget; the menu only shows it.
 */
#include "Command.h"

#include <QAction>
#include <QMenu>

QAction *addCommand(QWidget *owner, QMenu *menu, const QString &name, const QString &caption,
                    const QKeySequence &shortcut, const QString &hint,
                    std::function<void()> handler)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // For "Open|Opens a file" the bar is at 4, so the long part starts at 5; -1 means no bar.
    const qsizetype bar = hint.indexOf('|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    connectCommand(action, &QAction::triggered, owner, std::move(handler));
    menu->addAction(action);
    return action;
}
