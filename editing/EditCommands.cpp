// Undo, the clipboard and Select All, from the Edit menu, the toolbar and the
// documents' context menu.

#include "EditCommands.h"

#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "shared/MainWindowLink.h"
#include "shared/MenuTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>

namespace {

bool clipboardHoldsText()
{
    // Qt may return a null pointer here, which counts as no text.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

// `main` is kept by reference, so it must outlive this object, whose Qt parent is the main window.
// The dialogs are not set up here; that waits for createDialogs().
EditCommands::EditCommands(MainWindowLink &main, QMenuBar *menuBar)
    : QObject(main.mainWindow()), m_main(main)
{
    edit = addMenu(menuBar, "edit", QStringLiteral("&Edit"));
    connect(edit, &QMenu::aboutToShow, this, &EditCommands::editClick);
    addMenuCommands(
        main, edit, this,
        {
            {&editUndo, "editUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z),
             "Undo|Undo the last operation", &EditCommands::editUndoClick},
            {},
            {&editCut, "editCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X),
             "Cut|Cut the selected text to the clipboard", &EditCommands::editCutClick},
            {&editCopy, "editCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
             "Copy|Copy the selected text to the clipboard", &EditCommands::editCopyClick},
            {&editPaste, "editPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
             "Paste|Paste text from the clipboard into the current file",
             &EditCommands::editPasteClick},
            {&editSelectAll, "editSelectAll", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A),
             "Select All|Select all text in the current file", &EditCommands::editSelectAllClick},
            {},
            {&editReplace, "editReplace", "&Find and Replace...",
             QKeySequence(Qt::CTRL | Qt::Key_F),
             "Find and Replace|Find and replace text within the file",
             &EditCommands::editReplaceClick},
            {&editGoto, "editGoto", "&Go To Line...", QKeySequence(Qt::CTRL | Qt::Key_G),
             "Go To Line|Go to a certain line in the file", &EditCommands::editGotoClick},
        });
    // Must follow addMenuCommands() above, which fills in the action pointers and the keys that
    // installEditShortcuts() reads.
    installEditShortcuts(main.mainWindow());

    PopupMenuRightClick = newPopupMenu(main.mainWindow(), "PopupMenuRightClick");
    // These are separate actions from the Edit menu's but run the same slots. They carry no keys,
    // and their enabled state is kept apart, so PopupMenuRightClickPopup() has to set it.
    addMenuCommands(main, PopupMenuRightClick, this,
                    {
                        {&rightclickCut, "rightclickCut", "Cu&t", QKeySequence(), nullptr,
                         &EditCommands::editCutClick},
                        {&rightclickCopy, "rightclickCopy", "&Copy", QKeySequence(), nullptr,
                         &EditCommands::editCopyClick},
                        {&rightclickPaste, "rightclickPaste", "&Paste", QKeySequence(), nullptr,
                         &EditCommands::editPasteClick},
                    });
    connect(PopupMenuRightClick, &QMenu::aboutToShow, this,
            &EditCommands::PopupMenuRightClickPopup);
}

// Undo and Select All are left as they are; only the three clipboard actions depend on state read
// here. An active document is expected.
void EditCommands::editClick()
{
    const bool selected = m_main.activeEditor()->selectionLength() > 0;
    editCut->setEnabled(selected);
    editCopy->setEnabled(selected);
    editPaste->setEnabled(clipboardHoldsText());
}

void EditCommands::PopupMenuRightClickPopup()
{
    const bool selected = m_main.activeEditor()->selectionLength() > 0;
    rightclickCut->setEnabled(selected);
    rightclickCopy->setEnabled(selected);
    rightclickPaste->setEnabled(clipboardHoldsText());
}

// Call it once per window: two shortcuts with the same key in one window are ambiguous to Qt, and
// activated() is then not emitted. Calls for different windows share the same actions.
void EditCommands::installEditShortcuts(QWidget *window)
{
    // The menu shows the keys, but the keys themselves are separate shortcuts:
    // each first runs the Edit menu's enabling, so Ctrl+C with nothing
    // selected does nothing, while an action's own shortcut would go by the
    // state the menu had when it was last opened.
    for (QAction *action : {editUndo, editCut, editCopy, editPaste, editSelectAll}) {
        // Narrowed so that the action's own key does not compete with the window-wide QShortcut
        // made below for the same key.
        action->setShortcutContext(Qt::WidgetShortcut);
        // The window is the shortcut's parent, so the shortcut is deleted with it.
        auto *shortcut = new QShortcut(action->shortcut(), window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            editClick();
            if (action->isEnabled())
                action->trigger();
        });
    }
}

void EditCommands::editUndoClick()
{
    // Undo can move the caret, so the displayed position is refreshed afterwards.
    m_main.activeEditor()->undo();
    m_main.showCaretPosition();
}

void EditCommands::editCutClick()
{
    // While Find and Replace is on screen, Cut leaves the document alone, whether it came from a
    // menu or a key. Copy and Paste keep the same rule; Undo and Select All do not.
    if (frmReplace.isVisible())
        return;
    m_main.activeEditor()->cut();
}

void EditCommands::editCopyClick()
{
    if (frmReplace.isVisible())
        return;
    m_main.activeEditor()->copy();
}

void EditCommands::editPasteClick()
{
    if (frmReplace.isVisible())
        return;
    // Plain text only goes in, and always in the document's own font, so
    // nothing more is needed to make pasted text look like the rest.
    Editor *editor = m_main.activeEditor();
    editor->paste();
    // Collapses whatever selection the paste left to its end: a selection starting at 10 with
    // length 5 becomes a bare caret at 15, and with length 0 the caret stays where it is.
    editor->setSelection(editor->selectionStart() + editor->selectionLength(), 0);
}

void EditCommands::editSelectAllClick()
{
    m_main.activeEditor()->selectAll();
}
