#pragma once

#include "ReopenList.h"

#include <QObject>
#include <QString>

class MainWindowLink;
class QMenu;

// File > Reopen: the recently used files and the submenu that shows them. The
// list itself is ReopenList, which knows nothing of menus; this class keeps
// the submenu in step with it after every change and opens an entry through
// the main window's one way of opening a file.
class ReopenMenu : public QObject
{
    Q_OBJECT

public:
    // Adds the "&Reopen" submenu to `fileMenu`, at its end.
    ReopenMenu(MainWindowLink &main, QMenu *fileMenu);

    QMenu *fileReopen() const { return m_menu; }
    ReopenList &list() { return m_list; }
    const ReopenList &list() const { return m_list; }

    // Puts `path` at the top of the list and rebuilds the submenu.
    void AddToHistory(const QString &path);
    // The entries, newest first, then a separator, "Remove Obsolete" and
    // "Remove All".
    void RebuildReopenMenu();
    // Opens the entry's file, or says that it no longer exists (the entry
    // stays until Remove Obsolete).
    void ReopenItemClick(const QString &path);
    void RemoveObsoleteClick();
    void RemoveAllClick();

private:
    MainWindowLink &m_main;
    QMenu *m_menu;
    ReopenList m_list;
};
