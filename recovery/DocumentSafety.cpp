#include "DocumentSafety.h"

#include "RecoveryFile.h"
#include "RecoveryStore.h"
#include "platform/Editor.h"
#include "platform/UiServices.h"

DocumentSafety::DocumentSafety(Editor *editor, RecoveryStore *store)
    : QObject(editor), m_editor(editor), m_store(store && store->isAvailable() ? store : nullptr)
{
    setObjectName(QStringLiteral("DocumentSafety"));
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &DocumentSafety::writeWhenReady);
    connect(editor, &Editor::textChanged, this, &DocumentSafety::changed);
}

DocumentSafety *DocumentSafety::of(const Editor *editor)
{
    return editor ? editor->findChild<DocumentSafety *>(QStringLiteral("DocumentSafety"),
                                                        Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void DocumentSafety::setIdentity(const QString &path, const QString &caption)
{
    const bool renamed = path != m_path || caption != m_caption;
    m_path = path;
    m_caption = caption;
    if (renamed && m_fileWritten)
        changed();
}

void DocumentSafety::recordDiskState()
{
    m_disk = FileStamp::of(m_path);
    keptAgainst = FileStamp();
}

void DocumentSafety::saved(const QString &path, const QString &caption)
{
    m_path = path;
    m_caption = caption;
    recordDiskState();
    discard();
}

void DocumentSafety::discard()
{
    m_quiet.stop();
    m_firstUnwritten.invalidate();
    m_bufferWaits = 0;
    if (m_store && m_fileWritten)
        m_store->remove(m_file);
    m_fileWritten = false;
}

void DocumentSafety::adoptRecoveryFile(const QString &file)
{
    // The file already holds the text as it is now.
    m_quiet.stop();
    m_firstUnwritten.invalidate();
    m_bufferWaits = 0;
    m_file = file;
    m_fileWritten = true;
}

void DocumentSafety::changed()
{
    if (!m_store)
        return;
    if (m_editor->isModified())
        m_store->prepareBuffer(m_editor->length());
    if (!m_firstUnwritten.isValid())
        m_firstUnwritten.start();
    // Typing that never pauses still gets its text kept now and then.
    if (m_firstUnwritten.elapsed() >= LongestWaitMs)
        writeWhenReady();
    else
        m_quiet.start(QuietMs);
}

void DocumentSafety::writeWhenReady()
{
    m_quiet.stop();
    if (!m_store)
        return;
    QByteArray buffer;
    if (m_editor->isModified()) {
        const qint64 length = m_editor->length();
        buffer = m_store->takeBuffer(length);
        if (buffer.isNull() && length >= RecoveryStore::PreparedFrom &&
            m_bufferWaits < MostBufferWaits) {
            ++m_bufferWaits;
            m_store->prepareBuffer(length);
            m_quiet.start(BufferWaitMs);
            return;
        }
    }
    write(std::move(buffer));
}

void DocumentSafety::writeNow()
{
    m_quiet.stop();
    if (!m_store)
        return;
    write(m_editor->isModified() ? m_store->takeBuffer(m_editor->length()) : QByteArray());
}

void DocumentSafety::write(QByteArray buffer)
{
    m_bufferWaits = 0;
    m_firstUnwritten.invalidate();
    if (!m_editor->isModified()) {
        // Saved, or undone back to the saved text: nothing to keep.
        if (m_fileWritten)
            m_store->remove(m_file);
        m_fileWritten = false;
        return;
    }
    if (m_file.isEmpty())
        m_file = m_store->newFile();
    RecoveryRecord record;
    record.path = m_path;
    record.caption = m_caption;
    record.encoding = m_editor->encoding();
    record.lineBreaks = m_editor->lineBreakStyle();
    record.stamp = m_disk;
    // One copy of the text, the only work done on this thread; the worker
    // writes it while the user goes on typing.
    const QByteArray snapshot = m_editor->textSnapshot(std::move(buffer));
    m_store->write(m_file, RecoveryFile::header(record, snapshot.size()), snapshot);
    m_fileWritten = true;
}

bool DocumentSafety::mayOverwrite(QWidget *parent)
{
    if (m_path.isEmpty())
        return true;
    const FileStamp now = FileStamp::of(m_path);
    // Gone: writing it again loses nothing. Unchanged: nothing to ask.
    if (!now.exists || now == m_disk)
        return true;
    const int answer = uiServices().messageBox(
        parent,
        QStringLiteral("File ") + m_path +
            QStringLiteral(" was changed by another program after it was opened or last saved.  "
                           "Overwrite that change?"),
        QStringLiteral("File Changed on Disk"), UiServices::YesNo, UiServices::NoIcon);
    return answer == UiServices::AnswerYes;
}
