// Undo, the clipboard and Select All, from the Edit menu, the toolbar and the
// documents' context menu.

#include "app/Mainform2.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>

namespace {

bool clipboardHoldsText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

void TfrmMain::editClick()
{
    const bool selected = ActiveEditor()->selectionLength() > 0;
    editCut->setEnabled(selected);
    editCopy->setEnabled(selected);
    editPaste->setEnabled(clipboardHoldsText());
}

void TfrmMain::PopupMenuRightClickPopup()
{
    const bool selected = ActiveEditor()->selectionLength() > 0;
    rightclickCut->setEnabled(selected);
    rightclickCopy->setEnabled(selected);
    rightclickPaste->setEnabled(clipboardHoldsText());
}

void TfrmMain::InstallEditShortcuts(QWidget *window)
{
    // The menu shows the keys, but the keys themselves are separate shortcuts:
    // each first runs the Edit menu's enabling, so Ctrl+C with nothing
    // selected does nothing, while an action's own shortcut would go by the
    // state the menu had when it was last opened.
    for (QAction *action : {editUndo, editCut, editCopy, editPaste, editSelectAll}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        auto *shortcut = new QShortcut(action->shortcut(), window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            editClick();
            if (action->isEnabled())
                action->trigger();
        });
    }
}

void TfrmMain::editUndoClick()
{
    ActiveEditor()->undo();
    ShowCaretPosition();
}

void TfrmMain::editCutClick()
{
    if (frmReplace->isVisible())
        return;
    ActiveEditor()->cut();
}

void TfrmMain::editCopyClick()
{
    if (frmReplace->isVisible())
        return;
    ActiveEditor()->copy();
}

void TfrmMain::editPasteClick()
{
    if (frmReplace->isVisible())
        return;
    // Plain text only goes in, and always in the document's own font, so
    // nothing more is needed to make pasted text look like the rest.
    Editor *editor = ActiveEditor();
    editor->paste();
    editor->setSelection(editor->selectionStart() + editor->selectionLength(), 0);
}

void TfrmMain::editSelectAllClick()
{
    ActiveEditor()->selectAll();
}
