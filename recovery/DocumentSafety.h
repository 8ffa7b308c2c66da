#pragma once

#include "platform/FileStamp.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class Document;
class QWidget;
class RecoveryStore;

// What keeps one document's text safe: its unsaved text in a recovery file,
// and, before Save writes over the document's file, the question whether
// another program changed it since it was read or saved (the document's
// overwrite check). The document's path, caption and stamp of its file are
// read from the document whenever they are needed; its signals tell when its
// text changed and when it equals its file again.
//
// The recovery file is written about two seconds after the last change, and
// the file goes when the text is saved, when the document is closed without
// saving, and when its text is back to the saved state by undo.
//
// The text is never copied whole: the store's worker thread writes the file
// from slices handed to it a few at each turn of the event loop, each copied
// straight from the editor's buffer (RecoveryStore), so typing goes on while
// a large text is written. A change before the last slice abandons the write
// (the previous file stays as it was) and the next pause starts it anew. So
// that typing which never pauses still gets its text kept, each change coming
// half a minute after the first one not written starts a write at once, and
// one coming after a whole minute writes the whole text in that turn,
// waiting for the worker where it must.
class DocumentSafety : public QObject
{
    Q_OBJECT

public:
    static constexpr int QuietMs = 2000;
    // How long typing that never pauses goes on before its text is written
    // without waiting for a pause; tests make it shorter.
    static constexpr int LongestWaitMs = 30000;
    void setLongestWait(int ms) { m_longestWaitMs = ms; }
    // How long to wait before handing in a slice again when the worker has
    // not yet written out the earlier ones.
    static constexpr int WorkerBusyMs = 5;

    // Lives as long as `document` (its parent), and installs itself as the
    // document's overwrite check. `store` may be null: no recovery.
    DocumentSafety(Document *document, RecoveryStore *store);
    static DocumentSafety *of(const Document *document);

    Document *document() const { return m_document; }

    // A changed file the user chose to keep the document's own text against;
    // not asked about again until it changes once more.
    FileStamp keptAgainst;

    // The document is closed without saving: its recovery file goes.
    void discard();
    // The text is about to be replaced by its file's, as an edit Undo takes
    // back: the recovery file is written now with the text as it is, and
    // kept while the document holds its file's text, until it is saved or
    // closed (or changed again, when the file keeps the text then).
    void keepThroughReload();
    bool keepsTextBeforeReload() const { return m_keepWhileUnmodified; }
    // A recovered document goes on writing the file it came from.
    void adoptRecoveryFile(const QString &file);
    QString recoveryFile() const { return m_file; }

    // Before Save writes to the document's own file: true when the file is as
    // read or saved last, or when the user agrees to overwrite another
    // program's change.
    bool mayOverwrite(QWidget *parent);

    // Writes (or removes) the recovery file now instead of after the pause:
    // the whole text is handed to the store before this returns.
    void writeNow();
    // A write of the recovery file has begun and not all of the text has
    // been handed in yet.
    bool isWriting() const { return m_writing; }

public slots:
    // The text changed (or the document was marked as changed).
    void changed();

private:
    // The text equals the document's file again (read, or saved): the
    // recovery file goes.
    void synced();
    // The end of the pause: starts a write of the text, slice by slice.
    void startWrite();
    // Begins a new version of the recovery file (or removes it when there is
    // nothing to keep); false when there is nothing to write.
    bool begin();
    // Hands in slices of the text: two a turn, or all of them with `all`.
    // Finishes the write after the last one.
    void nextSlices(bool all);
    void abandon();

    Document *m_document;
    RecoveryStore *m_store;
    QString m_file;
    bool m_fileWritten = false;
    bool m_keepWhileUnmodified = false;
    QTimer m_quiet;
    // The write under way: the next slice's place in a text of m_length bytes.
    QTimer m_slices;
    bool m_writing = false;
    qint64 m_at = 0;
    qint64 m_length = 0;
    QElapsedTimer m_firstUnwritten;
    int m_longestWaitMs = LongestWaitMs;
};
