#pragma once

#include "FileStamp.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class Editor;
class QWidget;
class RecoveryStore;

// What keeps one document's text safe: its unsaved text in a recovery file,
// and the state of its file on disk as last read or saved.
//
// The recovery file is written about two seconds after the last change (and
// at least every half minute while the typing goes on), from a copy of the
// editor's text taken at that moment; the store writes it on its worker
// thread. The memory for the copy of a large text is asked for at the first
// change, so the worker has it ready when the copy is taken; should it not be
// ready yet, the copy waits a little for it rather than hold up typing. The
// file goes when the text is saved, when the document is closed without
// saving, and when its text is back to the saved state by undo.
class DocumentSafety : public QObject
{
    Q_OBJECT

public:
    static constexpr int QuietMs = 2000;
    static constexpr int LongestWaitMs = 30000;
    // How often, and how long at most, the copy waits for its memory.
    static constexpr int BufferWaitMs = 100;
    static constexpr int MostBufferWaits = 50;

    // Lives as long as `editor` (its parent). `store` may be null: no recovery.
    DocumentSafety(Editor *editor, RecoveryStore *store);
    static DocumentSafety *of(const Editor *editor);

    // The file the document belongs to (empty when never saved) and its tab
    // caption, as a recovery file names them.
    void setIdentity(const QString &path, const QString &caption);
    QString path() const { return m_path; }
    QString caption() const { return m_caption; }

    // The file was just read or written: its state is what later checks
    // compare with.
    void recordDiskState();
    const FileStamp &diskState() const { return m_disk; }
    void setDiskState(const FileStamp &stamp) { m_disk = stamp; }
    // A changed file the user chose to keep the document's own text against;
    // not asked about again until it changes once more.
    FileStamp keptAgainst;

    // After a successful save to `path`: the disk state is recorded and the
    // recovery file goes.
    void saved(const QString &path, const QString &caption);
    // The document is closed without saving: its recovery file goes.
    void discard();
    // A recovered document goes on writing the file it came from.
    void adoptRecoveryFile(const QString &file);
    QString recoveryFile() const { return m_file; }

    // Before Save writes to the document's own file: true when the file is as
    // read or saved last, or when the user agrees to overwrite another
    // program's change.
    bool mayOverwrite(QWidget *parent);

    // Writes (or removes) the recovery file now instead of after the pause.
    void writeNow();

public slots:
    // The text changed (or the document was marked as changed).
    void changed();

private:
    // The end of the pause: writes once the memory for the copy is ready.
    void writeWhenReady();
    void write(QByteArray buffer);

    Editor *m_editor;
    RecoveryStore *m_store;
    QString m_path;
    QString m_caption;
    QString m_file;
    bool m_fileWritten = false;
    FileStamp m_disk;
    QTimer m_quiet;
    int m_bufferWaits = 0;
    QElapsedTimer m_firstUnwritten;
};
