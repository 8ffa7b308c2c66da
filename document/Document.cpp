#include "Document.h"

#include "DocumentRules.h"
#include "platform/AbsolutePath.h"
#include "platform/AtomicFile.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Document::Document(const QString &caption, QWidget *parent)
    : QWidget(parent), m_editor(new Editor(this)), m_caption(caption)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    connect(m_editor, &Editor::textChanged, this, &Document::textChanged);
    connect(m_editor, &Editor::modificationChanged, this, &Document::modificationChanged);
    connect(m_editor, &Editor::lineBreaksChanged, this, &Document::encodingChanged);
}

Document::~Document() = default;

LineBreakStyle Document::lineBreakStyle() const
{
    return m_editor->lineBreakStyle();
}

bool Document::isModified() const
{
    return m_editor->isModified();
}

void Document::setModified(bool modified)
{
    m_editor->setModified(modified);
}

namespace {

// The read buffer is held beside the growing text while a file loads: small
// enough that it adds little to a small file (chunks of 4 MiB had a 2 MB file
// take twice its size), large enough that the reads cost nothing to speak of.
constexpr qint64 ReadChunkSize = 512 * 1024;

// A file opened for reading its text, as the text reader takes it: read from
// the start in chunks, as often as the reader needs.
class FileSource : public TextSource
{
public:
    // Only regular files: a folder, a device or a pipe has no text to open and
    // could block the program for ever. The file is opened by its own bytes,
    // which Qt could not name if they are not UTF-8, and handed to QFile as a
    // descriptor. Throws AppError ("Cannot open file <path>").
    explicit FileSource(const QString &path) : m_path(path)
    {
        const QByteArray name = nativePath(path);
        struct stat info;
        if (::stat(name.constData(), &info) != 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (!S_ISREG(info.st_mode))
            fail(S_ISDIR(info.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                       : QStringLiteral("Not a regular file"));
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (!m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                         QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            fail(m_file.errorString());
        }
        m_buffer.resize(size_t(std::min(ReadChunkSize, std::max<qint64>(m_file.size(), 1))));
    }

    [[noreturn]] void fail(const QString &reason) const
    {
        throw AppError(QStringLiteral("Cannot open file ") + pathForDisplay(m_path),
                       QStringLiteral("open"), m_path, reason);
    }
    [[noreturn]] void fail() const { fail(m_file.errorString()); }

    bool rewind() override { return m_file.seek(0); }
    std::int64_t size() const override { return m_file.size(); }
    bool next(std::string_view &chunk) override
    {
        const qint64 got = m_file.read(m_buffer.data(), qint64(m_buffer.size()));
        if (got < 0)
            return false;
        chunk = std::string_view(m_buffer.data(), size_t(got));
        return true;
    }

private:
    QString m_path;
    QFile m_file;
    std::string m_buffer;
};

// The editor as the place the reader puts the text: the file goes in chunk by
// chunk while it is decoded, into a text built apart from the one shown, so a
// large file is never held twice; a file read again in another encoding
// starts a new text. What is not finished is dropped.
class EditorSink : public TextSink
{
public:
    EditorSink(Editor *editor, qint64 size) : m_editor(editor), m_size(size) { restart(); }
    ~EditorSink() override { m_editor->abandonLoad(); }
    void restart() override { m_editor->beginLoad(m_size); }
    // A text longer than its file (UTF-8 of Cyrillic or Japanese) gets its
    // room at once.
    void expect(std::size_t bytes) override
    {
        if (qint64(bytes) > m_size) {
            m_size = qint64(bytes);
            restart();
        }
    }
    void append(std::string_view utf8) override { m_editor->appendLoad(utf8); }

private:
    Editor *m_editor;
    qint64 m_size;
};

// The text gathered apart, for a reload that replaces the text as one edit.
class StringSink : public TextSink
{
public:
    void restart() override { text.clear(); }
    void expect(std::size_t bytes) override { text.reserve(bytes); }
    void append(std::string_view utf8) override { text.append(utf8); }
    std::string text;
};

// Why a file with a line the editor cannot lay out is not opened.
QString tooLongLine()
{
    return QStringLiteral("A line has %1 bytes or more, more than the editor can lay out")
        .arg(Editor::LongestLine);
}

QString shownName(const TextEncoding &encoding)
{
    return QString::fromUtf8(encoding.name().data(), qsizetype(encoding.name().size()));
}

} // namespace

bool Document::read(const QString &path, const std::optional<TextEncoding> &encoding, bool keepView)
{
    // The file's state before reading: a change made while reading is
    // noticed next time.
    const FileStamp before = FileStamp::of(path);
    FileSource source(path);
    EditorSink sink(m_editor, source.size());
    TextDecision decision;
    ReadOptions options;
    options.encoding = encoding;
    const ReadResult result = readText(source, sink, decision, options);
    if (result == ReadResult::NotInEncoding)
        return false;
    if (result != ReadResult::Read)
        source.fail();
    // The editor finds nothing out about the file: the encoding is the
    // document's, the line-break style the editor's, which Enter inserts.
    // The editor's signals tell of the new encoding too.
    const TextEncoding previous = std::exchange(m_encoding, decision.encoding);
    const bool shown = keepView
                           ? m_editor->finishReload(decision.lineBreaks, decision.mixedLineBreaks)
                           : m_editor->finishLoad(decision.lineBreaks, decision.mixedLineBreaks);
    if (!shown) {
        m_encoding = previous;
        source.fail(tooLongLine());
    }
    m_diskStamp = before;
    return true;
}

void Document::load(const QString &path)
{
    try {
        read(path, std::nullopt);
    } catch (...) {
        m_editor->clearText();
        throw;
    }
    m_path = path;
    m_caption = DocumentRules::fileNamePart(path);
    emit captionChanged(m_caption);
    emit fileSynced(path);
}

void Document::reload(Reload how)
{
    if (how == Reload::Plain) {
        read(m_path, std::nullopt, true);
        return;
    }
    const FileStamp before = FileStamp::of(m_path);
    // Read apart, as Open reads it: a file that cannot be read leaves this
    // text as it was.
    FileSource source(m_path);
    StringSink sink;
    TextDecision decision;
    if (readText(source, sink, decision) != ReadResult::Read)
        source.fail();
    // The editor's signals tell of the new encoding too; a new text the
    // editor refuses leaves the document as it was.
    const TextEncoding previous = std::exchange(m_encoding, decision.encoding);
    try {
        m_editor->replaceTextAsSaved(sink.text, decision.lineBreaks, decision.mixedLineBreaks);
    } catch (...) {
        m_encoding = previous;
        throw;
    }
    m_diskStamp = before;
}

void Document::setEncoding(const TextEncoding &encoding)
{
    if (m_encoding == encoding)
        return;
    m_encoding = encoding;
    emit encodingChanged();
}

bool Document::writeFile(const QString &path, const TextEncoding &encoding)
{
    const std::string_view text = m_editor->utf8();
    // UTF-8 is the buffer's own form: its bytes are written as they are, with
    // nothing copied. Any other encoding is written from its encoded copy.
    std::string_view mark = encoding.byteOrderMark();
    std::string_view body = text;
    std::optional<std::string> encoded;
    if (encoding.form() != TextEncoding::Form::Utf8) {
        encoded = encodeText(text, encoding);
        if (!encoded)
            return false;
        mark = {};
        body = *encoded;
    }
    QString error;
    QString keptBackup;
    if (!AtomicFile::write(path, {mark, body}, &error, -1, &keptBackup)) {
        QString message = QStringLiteral("Cannot create file ") + pathForDisplay(path);
        if (!keptBackup.isEmpty())
            message +=
                QStringLiteral(". Its old contents are kept in ") + pathForDisplay(keptBackup);
        throw AppError(message, QStringLiteral("save"), path, error);
    }
    m_diskStamp = FileStamp::of(path);
    setEncoding(encoding);
    return true;
}

bool Document::writeTo(const QString &path, const TextEncoding &encoding)
{
    if (!writeFile(path, encoding)) {
        // Dropping or replacing the characters would lose text, and writing
        // the file in another encoding unasked would break it for every
        // program that reads it as before: the user decides.
        const int answer = uiServices().messageBox(
            window(),
            path + QStringLiteral(" contains characters that cannot be saved in ") +
                shownName(encoding) + QStringLiteral(".  Save it as UTF-8 instead?"),
            QStringLiteral("Save As UTF-8?"), UiServices::YesNo, UiServices::NoIcon);
        if (answer != UiServices::AnswerYes)
            return false;
        writeFile(path, TextEncoding::Utf8);
    }
    m_editor->setModified(false);
    return true;
}

bool Document::reopenAs(const TextEncoding &encoding)
{
    if (m_path.isEmpty())
        return false;
    if (isModified()) {
        const int answer = uiServices().messageBox(
            window(),
            QStringLiteral("File ") + m_path +
                QStringLiteral(" has been modified.  Reopen it as ") + shownName(encoding) +
                QStringLiteral(" and lose the changes?"),
            QStringLiteral("Reopen With Encoding"), UiServices::YesNo, UiServices::NoIcon);
        if (answer != UiServices::AnswerYes)
            return false;
    }
    if (!read(m_path, encoding)) {
        uiServices().messageBox(
            window(),
            QStringLiteral("File ") + m_path + QStringLiteral(" is not text in ") +
                shownName(encoding) + QStringLiteral("; it stays as it is."),
            QStringLiteral("Reopen With Encoding"), UiServices::Ok, UiServices::NoIcon);
        return false;
    }
    emit fileSynced(m_path);
    return true;
}

bool Document::saveIn(const TextEncoding &encoding, SaveAsDialog &dialog)
{
    if (m_path.isEmpty())
        return saveAs(dialog, encoding);
    if (m_overwriteCheck && !m_overwriteCheck())
        return false;
    if (!writeTo(m_path, encoding))
        return false;
    emit fileSynced(m_path);
    return true;
}

void Document::restore(const QString &path, std::string_view utf8, const TextEncoding &encoding,
                       LineBreakStyle lineBreaks, const FileStamp &stamp)
{
    m_editor->loadRecoveredText(utf8, lineBreaks);
    m_path = path;
    m_diskStamp = stamp;
    setEncoding(encoding);
}

bool Document::save(SaveAsDialog &dialog)
{
    if (m_path.isEmpty())
        return saveAs(dialog);
    if (m_overwriteCheck && !m_overwriteCheck())
        return false;
    if (!writeTo(m_path, m_encoding))
        return false;
    emit fileSynced(m_path);
    return true;
}

bool Document::saveAs(SaveAsDialog &dialog)
{
    return saveAs(dialog, encoding());
}

bool Document::saveAs(SaveAsDialog &dialog, const TextEncoding &encoding)
{
    QWidget *parent = window();
    for (;;) {
        dialog.request.fileName = dialog.proposedName;
        const QString path = absoluteFilePath(uiServices().getSaveFileName(parent, dialog.request));
        if (path.isEmpty())
            return false;
        dialog.proposedName = path;
        // The folder of a chosen file becomes the current one, as it does for
        // Open: it is what Exit stores as the last folder used.
        setCurrentFolder(QFileInfo(path).absolutePath());
        if (pathExists(path)) {
            const int answer = uiServices().messageBox(
                parent,
                QStringLiteral("File ") + pathForDisplay(path) +
                    QStringLiteral(" already exists.  Would you like to overwrite this file?"),
                QStringLiteral("Replace Existing File?"), UiServices::YesNoCancel,
                UiServices::NoIcon);
            if (answer == UiServices::AnswerNo)
                continue;
            if (answer != UiServices::AnswerYes)
                return false;
        }
        if (!writeTo(path, encoding))
            return false;
        m_path = path;
        m_caption = DocumentRules::fileNamePart(path);
        emit fileSynced(path);
        emit captionChanged(m_caption);
        emit savedAs(path);
        return true;
    }
}

bool Document::maybeSave(Closing closing, SaveAsDialog &dialog)
{
    if (!isModified())
        return true;
    const QString question =
        closing == Closing::Tab
            ? QStringLiteral("The current file has changed.  Would you like to save changes?")
            : QStringLiteral("File ") + pathForDisplay(m_path) +
                  QStringLiteral(" has been modified.  Would you like to save changes?");
    // No throws the changes away: typing never answers, and Enter saves.
    const int answer =
        uiServices().askBeforeDiscarding(window(), question, QStringLiteral("File Has Changed"),
                                         UiServices::YesNoCancel, UiServices::AnswerYes);
    if (answer == UiServices::AnswerYes) {
        // Only a document with a path can fail to save without an error:
        // the user would not overwrite another program's change.
        return save(dialog) || m_path.isEmpty();
    }
    return answer == UiServices::AnswerNo;
}
