#pragma once

#include "shared/MainWindowLink.h"

#include <QKeySequence>
#include <QMenu>
#include <QString>

#include <initializer_list>

class QAction;
class QMenuBar;
class QWidget;

// A menu declared as a table, as the toolbar is: one row per item, in the
// order the menu shows them. `Owner` is the class whose handlers the rows
// name: a feature's commands object, or the main window itself, which is a
// MainWindowLink too.
template <typename Owner> struct MenuCommand
{
    // Where the item's action is kept, or nullptr when nothing needs it again.
    QAction **action;
    // The object name, by which the action (and a submenu) is found; an
    // empty row, {}, is a separator.
    const char *name;
    const char *caption;
    QKeySequence shortcut;
    // "short|long": the tooltip and the status-bar text; a hint without a bar
    // is both. nullptr for none.
    const char *hint;
    // Run when the item is chosen, its failures reported by the main window.
    void (Owner::*handler)();
    // Set instead of `action` and `handler`: the item opens a submenu, made
    // here and kept in this field, named like its item. Its own items are
    // added afterwards, through a table of their own.
    QMenu **submenu = nullptr;
    // The item has a check mark, shown from the start; choosing it turns the
    // mark over before the handler runs.
    bool checked = false;
};

// A menu of the menu bar, after those already there.
QMenu *addMenu(QMenuBar *menuBar, const char *name, const QString &caption);
// A popup menu (a context menu, a toolbar button's menu) belonging to
// `window`.
QMenu *newPopupMenu(QWidget *window, const char *name);
// A submenu of `menu` and its item, both named `name`: what a submenu row of
// the table below makes.
QMenu *addSubmenu(QMenu *menu, const char *name, const char *caption, const QKeySequence &shortcut,
                  const char *hint);

// Adds `commands` to `menu` in order. Each action is the main window's,
// made through MainWindowLink::addCommand, and runs its handler on `owner`.
template <typename Owner>
void addMenuCommands(MainWindowLink &main, QMenu *menu, Owner *owner,
                     std::initializer_list<MenuCommand<Owner>> commands)
{
    for (const MenuCommand<Owner> &row : commands) {
        if (!row.name) {
            menu->addSeparator();
        } else if (row.submenu) {
            *row.submenu = addSubmenu(menu, row.name, row.caption, row.shortcut, row.hint);
        } else {
            QAction *action =
                main.addCommand(menu, QString::fromLatin1(row.name), QString::fromUtf8(row.caption),
                                row.shortcut, row.hint ? QString::fromUtf8(row.hint) : QString(),
                                [owner, handler = row.handler] { (owner->*handler)(); });
            if (row.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (row.action)
                *row.action = action;
        }
    }
}
