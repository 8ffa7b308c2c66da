// Undo, the clipboard and Select All, from the Edit menu, the toolbar and the
// documents' context menu.

#include "EditCommands.h"

#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "shared/MainWindowLink.h"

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
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

EditCommands::EditCommands(MainWindowLink &main, QMenuBar *menuBar)
    : QObject(main.mainWindow()), m_main(main)
{
    edit = menuBar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QMenu::aboutToShow, this, &EditCommands::editClick);
    editUndo =
        addCommand(edit, QStringLiteral("editUndo"), QStringLiteral("&Undo"),
                   QKeySequence(Qt::CTRL | Qt::Key_Z),
                   QStringLiteral("Undo|Undo the last operation"), &EditCommands::editUndoClick);
    edit->addSeparator();
    editCut = addCommand(
        edit, QStringLiteral("editCut"), QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X),
        QStringLiteral("Cut|Cut the selected text to the clipboard"), &EditCommands::editCutClick);
    editCopy = addCommand(edit, QStringLiteral("editCopy"), QStringLiteral("&Copy"),
                          QKeySequence(Qt::CTRL | Qt::Key_C),
                          QStringLiteral("Copy|Copy the selected text to the clipboard"),
                          &EditCommands::editCopyClick);
    editPaste = addCommand(edit, QStringLiteral("editPaste"), QStringLiteral("&Paste"),
                           QKeySequence(Qt::CTRL | Qt::Key_V),
                           QStringLiteral("Paste|Paste text from the clipboard into the "
                                          "current file"),
                           &EditCommands::editPasteClick);
    editSelectAll = addCommand(edit, QStringLiteral("editSelectAll"), QStringLiteral("&Select All"),
                               QKeySequence(Qt::CTRL | Qt::Key_A),
                               QStringLiteral("Select All|Select all text in the current file"),
                               &EditCommands::editSelectAllClick);
    edit->addSeparator();
    editReplace =
        addCommand(edit, QStringLiteral("editReplace"), QStringLiteral("&Find and Replace..."),
                   QKeySequence(Qt::CTRL | Qt::Key_F),
                   QStringLiteral("Find and Replace|Find and replace text within the "
                                  "file"),
                   &EditCommands::editReplaceClick);
    editGoto = addCommand(edit, QStringLiteral("editGoto"), QStringLiteral("&Go To Line..."),
                          QKeySequence(Qt::CTRL | Qt::Key_G),
                          QStringLiteral("Go To Line|Go to a certain line in the file"),
                          &EditCommands::editGotoClick);
    installEditShortcuts(main.mainWindow());

    PopupMenuRightClick = new QMenu(main.mainWindow());
    PopupMenuRightClick->setObjectName(QStringLiteral("PopupMenuRightClick"));
    rightclickCut =
        addCommand(PopupMenuRightClick, QStringLiteral("rightclickCut"), QStringLiteral("Cu&t"),
                   QKeySequence(), QString(), &EditCommands::editCutClick);
    rightclickCopy =
        addCommand(PopupMenuRightClick, QStringLiteral("rightclickCopy"), QStringLiteral("&Copy"),
                   QKeySequence(), QString(), &EditCommands::editCopyClick);
    rightclickPaste =
        addCommand(PopupMenuRightClick, QStringLiteral("rightclickPaste"), QStringLiteral("&Paste"),
                   QKeySequence(), QString(), &EditCommands::editPasteClick);
    connect(PopupMenuRightClick, &QMenu::aboutToShow, this,
            &EditCommands::PopupMenuRightClickPopup);
}

QAction *EditCommands::addCommand(QMenu *menu, const QString &name, const QString &caption,
                                  const QKeySequence &shortcut, const QString &hint,
                                  Handler handler)
{
    return m_main.addCommand(menu, name, caption, shortcut, hint,
                             [this, handler] { (this->*handler)(); });
}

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

void EditCommands::installEditShortcuts(QWidget *window)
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

void EditCommands::editUndoClick()
{
    m_main.activeEditor()->undo();
    m_main.showCaretPosition();
}

void EditCommands::editCutClick()
{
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
    editor->setSelection(editor->selectionStart() + editor->selectionLength(), 0);
}

void EditCommands::editSelectAllClick()
{
    m_main.activeEditor()->selectAll();
}
