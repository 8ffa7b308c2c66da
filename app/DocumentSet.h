#pragma once

#include "document/Document.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Editor;
class FileChangeWatch;
class QTabWidget;
class QWidget;
class RecoveryStore;
struct RecoveryRecord;

// The open documents of the main window and the one way a file comes in. Each
// tab of `PageControl` is a Document, which holds its editor and its path;
// Editors and FilePaths are read from the tabs, so they always agree with
// them. The set creates, opens and closes documents and wires each new one to
// the window: the look it starts with, its caption on its tab, its editor's
// events, the history entry of a save under a new name. The window places the
// tabs and runs the commands; what it shows of a document goes through here.
class DocumentSet : public QObject
{
    Q_OBJECT

public:
    // The look a new document starts with: the font template (its colour
    // included) and the background and word-wrap templates.
    struct Look
    {
        QFont font;
        int textColor;
        int backgroundColor;
        bool wordWrap;
    };

    // What the set needs of the window that shows it.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The window: the parent of the set's questions and messages.
        virtual QWidget *dialogParent() = 0;
        virtual Look newDocumentLook() const = 0;
        // Connects a new document's events, and its editor's, to the
        // window's status bar and menus.
        virtual void connectDocument(Document *document) = 0;
        // Puts a file just read, or saved under a new name, at the top of the
        // Reopen history.
        virtual void AddToHistory(const QString &path) = 0;
    };

    // `recovery` keeps the documents' unsaved text; `fileWatch` is told
    // whenever the set of their files changes. Both outlive the set.
    DocumentSet(Host &host, RecoveryStore *recovery, FileChangeWatch *fileWatch,
                QObject *parent = nullptr);

    // The tabs; each tab's page is its Document. The window places it.
    QTabWidget *PageControl() const { return m_tabs; }

    // The documents' editors and paths in tab order, read from the tabs (the
    // empty string for a document never saved).
    QList<Editor *> Editors() const;
    QStringList FilePaths() const;
    QList<Document *> documents() const;
    Document *document(int index) const;
    Document *activeDocument() const;
    int activeIndex() const;
    Editor *activeEditor() const;

    // The name the Save As dialog proposes: the path of the document created
    // last. The window's Save As dialog edits it in place.
    QString &proposedSaveName() { return m_proposedSaveName; }

    // Appends a document and makes it active. With `fromFile` the text is read
    // from `path` first; when that fails AppError is thrown and nothing is created.
    Document *CreateDocument(const QString &caption, const QString &path, bool fromFile);
    // A document made from the unsaved text a copy that did not end normally
    // left behind, appended and made active like any other.
    Document *createRecoveredDocument(const RecoveryRecord &record);
    // An empty document captioned "Untitled" and the next number.
    void newDocument();
    bool IsFileOpen(const QString &path) const;
    // The one way a named file comes in (Open, Reopen, a second copy, the
    // command line, a drop): made absolute, reported when already open,
    // otherwise opened in a new, active tab. False when it was already open.
    bool openDocument(const QString &path);
    // Closes the document at `index` after the question about its changes;
    // false when that question stopped it. Closing the last tab makes a new,
    // empty document.
    bool closeDocument(int index, SaveAsDialog dialog);

private:
    // Puts a document's caption on its tab.
    void showCaption(int index, const QString &caption);

    Host &m_host;
    QWidget *m_window;
    RecoveryStore *m_recovery;
    FileChangeWatch *m_fileWatch;
    QTabWidget *m_tabs;
    int UntitledCount = 0;
    QString m_proposedSaveName;
};
