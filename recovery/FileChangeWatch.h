#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

class Document;
class QWidget;

// Notices when another program changes, replaces or deletes the file of an
// open document, and deals with it once the user is in the program:
//
// - changed, and the document holds no changes: the file is read again, the
//   caret and the view kept as near as they were, the undo history cleared;
// - changed, and the document has changes: the user chooses between reading
//   the file again and keeping them, asked once the typing stops; read
//   again, the changes are one Undo away and stay in their recovery file
//   until the document is saved or closed;
// - deleted or moved away: the text stays, is marked as changed, and one
//   message says so; Save writes the file again;
// - only its permissions changed: nothing.
//
// A file watcher and a check whenever the window or a tab becomes active both
// lead here. A file replaced by a rename (as most editors and version control
// tools save) is no longer the file the watcher watched, so its path is
// watched anew; a file deleted for a while is watched again when it comes
// back, which the watch on its folder tells. The program's own saves record
// the file's new state first, so they never look like a change.
class FileChangeWatch : public QObject
{
    Q_OBJECT

public:
    // What the watch needs of the window holding the documents.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual int documentCount() const = 0;
        virtual Document *document(int index) const = 0;
        // Makes the document's tab the active one, before a question about it.
        virtual void showDocument(int index) = 0;
        // True while the user can be spoken to: the window is on screen, the
        // program is the active one, no modal dialog is open, the program is
        // not hidden in the notification area or locked.
        virtual bool userIsPresent() const = 0;
        virtual QWidget *dialogParent() = 0;
    };

    explicit FileChangeWatch(Host &host, QObject *parent = nullptr);

    // Follows `document`'s file from now on: each time its text equals a
    // file again (read, or saved, perhaps under a new name), the files
    // watched are brought up to date.
    void follow(Document *document);

    // Checks whenever `window` becomes active again, or the program does:
    // the user is back from another program, from the notification area, or
    // from a dialog.
    void checkOnActivationOf(QWidget *window);

    // The files of the open documents, and their folders, watched from now
    // on (after a document is opened, saved under a name, closed). True when
    // a document's file turned out to be gone, or to be back.
    bool updateWatchedFiles();
    // Checks every document soon, from the event loop.
    void checkSoon();
    // Checks every document now, when the user is present; otherwise the
    // check waits for the next activation.
    void checkNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFileChanged(const QString &path);
    void onFolderChanged(const QString &folder);
    void checkDocument(int index);
    QString watchName(const QString &path);

    Host &m_host;
    QFileSystemWatcher m_watcher;
    // Symbolic links of plain names to the paths the watcher could not name
    // itself (see watchName), made when first needed.
    std::unique_ptr<QTemporaryDir> m_linkFolder;
    QHash<QString, QString> m_links; // path -> link
    int m_linkCount = 0;
    QTimer m_soon;
    bool m_checking = false;
};
