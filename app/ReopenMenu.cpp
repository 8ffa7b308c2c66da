// File > Reopen: the recently used files, and Options > Default Working
// Directories.

#include "Directoriesform.h"
#include "Mainform2.h"

#include "platform/AbsolutePath.h"
#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/DialogPlacement.h"

#include <QAction>
#include <QMenu>

void TfrmMain::AddToHistory(const QString &path)
{
    History.AddToHistory(path);
    RebuildReopenMenu();
}

void TfrmMain::RebuildReopenMenu()
{
    fileReopen->clear();
    for (const QString &path : History.entries()) {
        QAction *item = fileReopen->addAction(ReopenList::menuCaption(path));
        // The path travels as the item's data: a caption shows "&" doubled.
        item->setData(path);
        connectCommand(item, &QAction::triggered, this, [this, path] { ReopenItemClick(path); });
    }
    fileReopen->addSeparator();
    QAction *removeObsolete = fileReopen->addAction(ReopenList::RemoveObsoleteCaption);
    removeObsolete->setObjectName(QStringLiteral("RemoveObsolete"));
    connectCommand(removeObsolete, &QAction::triggered, this, [this] { RemoveObsoleteClick(); });
    QAction *removeAll = fileReopen->addAction(ReopenList::RemoveAllCaption);
    removeAll->setObjectName(QStringLiteral("RemoveAll"));
    connectCommand(removeAll, &QAction::triggered, this, [this] { RemoveAllClick(); });
}

void TfrmMain::ReopenItemClick(const QString &storedPath)
{
    // Entries are stored absolute; one stored relative by an older version is
    // taken against the current folder once, here.
    const QString path = absoluteFilePath(storedPath);
    if (!ReopenList::fileExists(path)) {
        uiServices().messageBox(this, ReopenList::noLongerExistsMessage(path),
                                ReopenList::OpenErrorCaption, UiServices::Ok, UiServices::NoIcon);
        return;
    }
    OpenDocument(path);
}

void TfrmMain::RemoveObsoleteClick()
{
    History.removeObsolete();
    RebuildReopenMenu();
}

void TfrmMain::RemoveAllClick()
{
    History.removeAll();
    RebuildReopenMenu();
}

void TfrmMain::optionsDefaultWorkingDirectoriesClick()
{
    CenterOverMainForm(frmDirectories, this);
    frmDirectories->exec();
}
