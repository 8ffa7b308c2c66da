#pragma once

#include "shared/BuiltOnFirstUse.h"

#include <QObject>

class MainWindowLink;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TfrmGoto;
class TfrmPrint;
class TfrmReplace;

// The Edit menu and the documents' context menu: undo, the clipboard, Select
// All, and the two dialogs Find and Replace and Go To Line; and File > Print,
// the third dialog that works on the active document.
class EditCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the Edit menu to `menuBar` and builds the context menu.
    EditCommands(MainWindowLink &main, QMenuBar *menuBar);

    // How the dialogs are made: each is created once, when first used, and
    // only shown and hidden later. Before this, the commands that open them
    // must not run.
    void createDialogs();

    // Enables Cut, Copy and Paste as the active document's selection and the
    // clipboard allow: when the Edit menu and the context menu open.
    void editClick();
    void PopupMenuRightClickPopup();
    // The Edit menu's clipboard and undo keys also work in `window` (the Find
    // and Replace dialog): each runs the Edit menu's enabling first.
    void installEditShortcuts(QWidget *window);

    void editUndoClick();
    void editCutClick();
    void editCopyClick();
    void editPasteClick();
    void editSelectAllClick();
    void editReplaceClick();
    void editGotoClick();
    void filePrintClick();

    QMenu *edit;
    QAction *editUndo;
    QAction *editCut;
    QAction *editCopy;
    QAction *editPaste;
    QAction *editSelectAll;
    QAction *editReplace;
    QAction *editGoto;
    QMenu *PopupMenuRightClick;
    QAction *rightclickCut;
    QAction *rightclickCopy;
    QAction *rightclickPaste;

    BuiltOnFirstUse<TfrmGoto> frmGoto;
    BuiltOnFirstUse<TfrmReplace> frmReplace;
    BuiltOnFirstUse<TfrmPrint> frmPrint;

private:
    MainWindowLink &m_main;
};
