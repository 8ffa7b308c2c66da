#pragma once

#include "document/Document.h"

#include <QString>

#include <functional>

class Editor;
class QAction;
class QKeySequence;
class QMenu;
class QWidget;

// What the features of the main window (the text tools, the edit commands and
// their dialogs, the notification area, help) may ask of it. They never see
// the main window's class; it hands itself to them as this.
class MainWindowLink
{
public:
    virtual ~MainWindowLink() = default;

    // The document the commands work on: the page of the active tab, with its
    // editor, path and caption. Once the window is built there is always one:
    // closing the last tab makes a new, empty document.
    virtual Document *activeDocument() const = 0;
    // The active document's editor (none only while the window is being built
    // or taken down).
    Editor *activeEditor() const
    {
        const Document *document = activeDocument();
        return document ? document->editor() : nullptr;
    }
    // The main window itself: the parent of the features' dialogs and menus,
    // the window they centre on, the one the tray hides and shows.
    virtual QWidget *mainWindow() const = 0;
    // Adds a command to `menu` and returns its action, which the main window
    // owns. `hint` is "short|long": the tooltip and the status-bar text; a
    // hint without a bar is both. A failing command is reported, never let
    // into the event loop.
    virtual QAction *addCommand(QMenu *menu, const QString &name, const QString &caption,
                                const QKeySequence &shortcut, const QString &hint,
                                std::function<void()> handler) = 0;
    // Opens the file at `path` in a new, active tab, the one way every file
    // comes in; when it is open already, says so instead. False when it was.
    // Throws AppError when the file cannot be read.
    virtual bool openDocument(const QString &path) = 0;
    // Refreshes the caret's line and column in the status bar.
    virtual void showCaretPosition() = 0;
    // The Exit command, with its questions about modified documents.
    virtual void exitProgram() = 0;
};
