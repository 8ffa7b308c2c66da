#include "MenuTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

QMenu *addMenu(QMenuBar *menuBar, const char *name, const QString &caption)
{
    QMenu *menu = menuBar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QMenu *newPopupMenu(QWidget *window, const char *name)
{
    auto *menu = new QMenu(window);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QMenu *addSubmenu(QMenu *menu, const char *name, const char *caption, const QKeySequence &shortcut,
                  const char *hint)
{
    QMenu *submenu = menu->addMenu(QString::fromUtf8(caption));
    submenu->setObjectName(QString::fromLatin1(name));
    QAction *entry = submenu->menuAction();
    entry->setObjectName(submenu->objectName());
    if (hint) {
        const QString text = QString::fromUtf8(hint);
        const qsizetype bar = text.indexOf('|');
        entry->setToolTip(bar < 0 ? text : text.left(bar));
        entry->setStatusTip(bar < 0 ? text : text.mid(bar + 1));
    }
    entry->setShortcut(shortcut);
    return submenu;
}
