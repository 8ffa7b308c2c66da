#include "Document.h"

#include "DocumentRules.h"
#include "platform/AbsolutePath.h"
#include "platform/Editor.h"
#include "platform/NativePath.h"

#include <QFileInfo>
#include <QVBoxLayout>

Document::Document(const QString &caption, QWidget *parent)
    : QWidget(parent), m_editor(new Editor(this)), m_caption(caption)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    connect(m_editor, &Editor::textChanged, this, &Document::textChanged);
    connect(m_editor, &Editor::modificationChanged, this, &Document::modificationChanged);
}

Document::~Document() = default;

TextEncoding Document::encoding() const
{
    return m_editor->encoding();
}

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

void Document::load(const QString &path)
{
    // The editor finds the encoding and the line-break style while it reads,
    // and keeps them for writing the text back.
    m_editor->loadFromFile(path);
    m_path = path;
    m_caption = DocumentRules::fileNamePart(path);
    emit captionChanged(m_caption);
    emit fileSynced(path);
}

namespace {

QString shownName(const TextEncoding &encoding)
{
    return QString::fromUtf8(encoding.name().data(), qsizetype(encoding.name().size()));
}

} // namespace

bool Document::writeTo(const QString &path, const TextEncoding &encoding)
{
    if (!m_editor->saveToFile(path, encoding)) {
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
        m_editor->saveToFile(path, TextEncoding::Utf8);
    }
    m_editor->setModified(false);
    emit fileSynced(path);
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
    if (!m_editor->reloadFromFile(m_path, encoding)) {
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
    return writeTo(m_path, encoding);
}

void Document::restore(const QString &path, std::string_view utf8, const TextEncoding &encoding,
                       LineBreakStyle lineBreaks)
{
    m_editor->loadRecoveredText(utf8, encoding, lineBreaks);
    m_path = path;
}

bool Document::save(SaveAsDialog &dialog)
{
    if (m_path.isEmpty())
        return saveAs(dialog);
    if (m_overwriteCheck && !m_overwriteCheck())
        return false;
    return writeTo(m_path, encoding());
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
