/*
 * Shows the recent files as a submenu and carries out the clicks on it. A change goes to m_list
 * first, then RebuildReopenMenu() replaces the items with new ones made from entries(). Code that
 * changes the list through list() must call the rebuild itself. The submenu has no items until the
 * first rebuild.
 */
#include "ReopenMenu.h"

#include "platform/AbsolutePath.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/MainWindowLink.h"

#include <QAction>
#include <QMenu>

// The main window becomes the QObject parent and so deletes this object, while the submenu belongs
// to fileMenu. `main` is kept by reference and must outlive this object.
ReopenMenu::ReopenMenu(MainWindowLink &main, QMenu *fileMenu)
    : QObject(main.mainWindow()), m_main(main), m_menu(fileMenu->addMenu(QStringLiteral("&Reopen")))
{
    m_menu->setObjectName(QStringLiteral("fileReopen"));
    m_menu->menuAction()->setObjectName(QStringLiteral("fileReopen"));
}

void ReopenMenu::AddToHistory(const QString &path)
{
    m_list.AddToHistory(path);
    RebuildReopenMenu();
}

void ReopenMenu::RebuildReopenMenu()
{
    QWidget *window = m_main.mainWindow();
    // clear() also deletes the actions the menu owns, so no pointer to an item may be kept across
    // a rebuild.
    m_menu->clear();
    for (const QString &path : m_list.entries()) {
        QAction *item = m_menu->addAction(ReopenList::menuCaption(path));
        // The path travels as the item's data: a caption shows "&" doubled.
        item->setData(path);
        // The lambda holds its own copy of the path, so the click does not depend on a list entry
        // that may have moved or gone since.
        connectCommand(item, &QAction::triggered, window, [this, path] { ReopenItemClick(path); });
    }
    m_menu->addSeparator();
    QAction *removeObsolete = m_menu->addAction(ReopenList::RemoveObsoleteCaption);
    removeObsolete->setObjectName(QStringLiteral("RemoveObsolete"));
    connectCommand(removeObsolete, &QAction::triggered, window, [this] { RemoveObsoleteClick(); });
    QAction *removeAll = m_menu->addAction(ReopenList::RemoveAllCaption);
    removeAll->setObjectName(QStringLiteral("RemoveAll"));
    connectCommand(removeAll, &QAction::triggered, window, [this] { RemoveAllClick(); });
}

void ReopenMenu::ReopenItemClick(const QString &storedPath)
{
    // Entries are stored absolute; one stored relative by an older version is
    // taken against the current folder once, here.
    const QString path = absoluteFilePath(storedPath);
    // Tested at the click because the rebuild lists entries without looking at the disk.
    if (!ReopenList::fileExists(path)) {
        uiServices().messageBox(m_main.mainWindow(), ReopenList::noLongerExistsMessage(path),
                                ReopenList::OpenErrorCaption, UiServices::Ok, UiServices::NoIcon);
        return;
    }
    m_main.openDocument(path);
}

void ReopenMenu::RemoveObsoleteClick()
{
    m_list.removeObsolete();
    RebuildReopenMenu();
}

void ReopenMenu::RemoveAllClick()
{
    m_list.removeAll();
    RebuildReopenMenu();
}
