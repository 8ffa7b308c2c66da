#include "DocumentSafety.h"

#include "RecoveryFile.h"
#include "RecoveryStore.h"
#include "document/Document.h"
#include "platform/Editor.h"
#include "platform/UiServices.h"

#include <algorithm>

DocumentSafety::DocumentSafety(Document *document, RecoveryStore *store)
    : QObject(document), m_document(document),
      m_store(store && store->isAvailable() ? store : nullptr)
{
    setObjectName(QStringLiteral("DocumentSafety"));
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &DocumentSafety::startWrite);
    m_slices.setSingleShot(true);
    connect(&m_slices, &QTimer::timeout, this, [this] { nextSlices(false); });
    connect(document, &Document::textChanged, this, &DocumentSafety::changed);
    // A recovery file names the document's file and caption: one written
    // under the old name is written again.
    connect(document, &Document::captionChanged, this, [this] {
        if (m_fileWritten || m_writing)
            changed();
    });
    connect(document, &Document::fileSynced, this, &DocumentSafety::synced);
    document->setOverwriteCheck([this] { return mayOverwrite(m_document->window()); });
}

DocumentSafety *DocumentSafety::of(const Document *document)
{
    return document ? document->findChild<DocumentSafety *>(QStringLiteral("DocumentSafety"),
                                                            Qt::FindDirectChildrenOnly)
                    : nullptr;
}

void DocumentSafety::synced()
{
    keptAgainst = FileStamp();
    discard();
}

void DocumentSafety::discard()
{
    m_keepWhileUnmodified = false;
    m_quiet.stop();
    abandon();
    m_firstUnwritten.invalidate();
    if (m_store && m_fileWritten)
        m_store->remove(m_file);
    m_fileWritten = false;
}

void DocumentSafety::keepThroughReload()
{
    writeNow();
    m_keepWhileUnmodified = m_store != nullptr;
}

void DocumentSafety::adoptRecoveryFile(const QString &file)
{
    // The file already holds the text as it is now.
    m_quiet.stop();
    abandon();
    m_firstUnwritten.invalidate();
    m_file = file;
    m_fileWritten = true;
}

void DocumentSafety::changed()
{
    if (!m_store)
        return;
    // The slices handed in so far are of a text that is no more.
    abandon();
    if (!m_firstUnwritten.isValid())
        m_firstUnwritten.start();
    // Typing that never pauses still gets its text kept. After a while every
    // change starts a write at once instead of after the pause, and the first
    // one no key interrupts goes through (about a tenth of a second for
    // 100 MB); typing too fast even for that has the text written whole in
    // this turn, waiting for the worker where it must.
    const qint64 unwritten = m_firstUnwritten.elapsed();
    if (unwritten >= 2 * m_longestWaitMs)
        writeNow();
    else if (unwritten >= m_longestWaitMs)
        m_quiet.start(0);
    else
        m_quiet.start(QuietMs);
}

void DocumentSafety::startWrite()
{
    if (m_store && begin())
        nextSlices(false);
}

void DocumentSafety::writeNow()
{
    m_quiet.stop();
    if (!m_store)
        return;
    abandon();
    if (begin())
        nextSlices(true);
}

bool DocumentSafety::begin()
{
    if (!m_document->isModified()) {
        m_firstUnwritten.invalidate();
        // Read again over the changes made here: those stay kept.
        if (m_keepWhileUnmodified)
            return false;
        // Saved, or undone back to the saved text: nothing to keep.
        if (m_fileWritten)
            m_store->remove(m_file);
        m_fileWritten = false;
        return false;
    }
    if (m_file.isEmpty())
        m_file = m_store->newFile();
    RecoveryRecord record;
    const Editor *editor = m_document->editor();
    record.path = m_document->path();
    record.caption = m_document->caption();
    record.encoding = m_document->encoding();
    record.lineBreaks = m_document->lineBreakStyle();
    record.stamp = m_document->diskStamp();
    m_length = editor->length();
    m_at = 0;
    m_store->beginWrite(m_file, RecoveryFile::header(record, m_length), m_length);
    m_writing = true;
    return true;
}

void DocumentSafety::nextSlices(bool all)
{
    if (!m_writing)
        return;
    // Every change abandons the write; a text of another length here is one
    // that changed unannounced, and is written again after a pause.
    const Editor *editor = m_document->editor();
    if (editor->length() != m_length) {
        changed();
        return;
    }
    const qint64 sliceBytes = m_store->sliceBytes();
    int handed = 0;
    while (m_at < m_length) {
        // A slice may span the buffer's gap: then it is the piece before the
        // gap and the one after it, neither of which moves the gap.
        const qint64 end = std::min(m_length, m_at + sliceBytes);
        const std::string_view first = editor->textPiece(m_at, end - m_at);
        const qint64 secondAt = m_at + qint64(first.size());
        const std::string_view second = editor->textPiece(secondAt, end - secondAt);
        const qint64 bytes = qint64(first.size() + second.size());
        if (bytes == 0) {
            // The editor gave none of its text: better no file than a wrong one.
            qWarning("the recovery file of %s cannot be written: the text cannot be read",
                     qPrintable(m_document->caption()));
            abandon();
            return;
        }
        if (!m_store->appendSlice(m_file, {first, second}, all)) {
            m_slices.start(WorkerBusyMs);
            return;
        }
        m_at += bytes;
        // As many slices a turn as there are buffers; the rest in later
        // turns: typing comes first.
        if (!all && m_at < m_length && ++handed == 2) {
            m_slices.start(0);
            return;
        }
    }
    m_store->finishWrite(m_file);
    m_writing = false;
    m_fileWritten = true;
    m_firstUnwritten.invalidate();
}

void DocumentSafety::abandon()
{
    m_slices.stop();
    if (m_writing)
        m_store->abandonWrite(m_file);
    m_writing = false;
}

bool DocumentSafety::mayOverwrite(QWidget *parent)
{
    const QString path = m_document->path();
    if (path.isEmpty())
        return true;
    const FileStamp now = FileStamp::of(path);
    // Gone: writing it again loses nothing. Unchanged: nothing to ask.
    if (!now.exists || now == m_document->diskStamp())
        return true;
    // Yes throws the other program's text away.
    const int answer = uiServices().askBeforeDiscarding(
        parent,
        QStringLiteral("File ") + path +
            QStringLiteral(" was changed by another program after it was opened or last saved.  "
                           "Overwrite that change?"),
        QStringLiteral("File Changed on Disk"), UiServices::YesNo, UiServices::AnswerNo);
    return answer == UiServices::AnswerYes;
}
