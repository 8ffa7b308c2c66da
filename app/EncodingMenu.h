#pragma once

#include "document/Document.h"

#include <QList>
#include <QObject>

#include <functional>

class MainWindowLink;
class QAction;
class QMenu;

// File > Reopen With Encoding, Save In Encoding and Line Breaks: the active
// document's file read again in a chosen encoding, its text saved in one, its
// line breaks made all one kind. The encodings are listed by script, the
// document's own checked; which encodings there are, and how a file becomes
// text, is the text reader's (TextCodec), which knows nothing of menus.
class EncodingMenu : public QObject
{
    Q_OBJECT

public:
    // Adds the three submenus to `fileMenu`, at its end. `saveAsDialog` gives
    // what Save As needs when the document has never been saved.
    EncodingMenu(MainWindowLink &main, QMenu *fileMenu, std::function<SaveAsDialog()> saveAsDialog);

    QMenu *fileReopenWithEncoding() const { return m_reopen; }
    QMenu *fileSaveInEncoding() const { return m_save; }
    QMenu *fileLineBreaks() const { return m_lineBreaks; }
    // The command of each encoding in the two encoding submenus, and the
    // three line-break commands (CR LF, LF, CR), for tests to trigger.
    QAction *reopenAction(const TextEncoding &encoding) const;
    QAction *saveAction(const TextEncoding &encoding) const;
    QAction *lineBreakAction(LineBreakStyle style) const;

private:
    QMenu *addEncodingMenu(QMenu *fileMenu, const QString &name, const QString &caption,
                           const QString &hint, const QString &itemPrefix,
                           void (EncodingMenu::*command)(const TextEncoding &));
    void showChecks();
    void reopenWith(const TextEncoding &encoding);
    void saveIn(const TextEncoding &encoding);
    void convertLineBreaks(LineBreakStyle style);

    MainWindowLink &m_main;
    std::function<SaveAsDialog()> m_saveAsDialog;
    QMenu *m_reopen;
    QMenu *m_save;
    QMenu *m_lineBreaks;
    QList<QPair<TextEncoding, QAction *>> m_reopenActions;
    QList<QPair<TextEncoding, QAction *>> m_saveActions;
    QAction *m_lineBreakActions[3] = {};
};
