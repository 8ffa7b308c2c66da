#include "DocumentSet.h"

#include "document/DocumentRules.h"
#include "platform/AbsolutePath.h"
#include "platform/Editor.h"
#include "platform/UiServices.h"
#include "recovery/DocumentSafety.h"
#include "recovery/FileChangeWatch.h"
#include "recovery/InterruptedSaveOffer.h"
#include "recovery/RecoveryStore.h"

#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

DocumentSet::DocumentSet(Host &host, RecoveryStore *recovery, FileChangeWatch *fileWatch,
                         QObject *parent)
    : QObject(parent), m_host(host), m_window(host.dialogParent()), m_recovery(recovery),
      m_fileWatch(fileWatch), m_tabs(new QTabWidget)
{
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    m_tabs->setDocumentMode(true);
}

int DocumentSet::activeIndex() const
{
    return m_tabs->currentIndex();
}

Editor *DocumentSet::activeEditor() const
{
    const Document *page = activeDocument();
    return page ? page->editor() : nullptr;
}

Document *DocumentSet::document(int index) const
{
    return qobject_cast<Document *>(m_tabs->widget(index));
}

Document *DocumentSet::activeDocument() const
{
    return document(activeIndex());
}

QList<Document *> DocumentSet::documents() const
{
    QList<Document *> pages;
    pages.reserve(m_tabs->count());
    for (int i = 0; i < m_tabs->count(); ++i)
        pages.append(document(i));
    return pages;
}

QList<Editor *> DocumentSet::Editors() const
{
    QList<Editor *> editors;
    editors.reserve(m_tabs->count());
    for (int i = 0; i < m_tabs->count(); ++i)
        editors.append(document(i)->editor());
    return editors;
}

QStringList DocumentSet::FilePaths() const
{
    QStringList paths;
    paths.reserve(m_tabs->count());
    for (int i = 0; i < m_tabs->count(); ++i)
        paths.append(document(i)->path());
    return paths;
}

Document *DocumentSet::CreateDocument(const QString &caption, const QString &path, bool fromFile)
{
    auto page = std::make_unique<Document>(caption);
    // A save of this file cut short: the user chooses which contents are read.
    if (fromFile) {
        InterruptedSaveOffer::ask(m_window, path);
        page->load(path);
    }
    Editor *editor = page->editor();
    // Its recovery file, and the question before Save overwrites another
    // program's change; the watch follows its file.
    new DocumentSafety(page.get(), m_recovery);
    m_fileWatch->follow(page.get());
    const Look look = m_host.newDocumentLook();
    editor->setDocumentFont(look.font);
    editor->setTextColorValue(look.textColor);
    editor->setBackgroundColorValue(look.backgroundColor);
    editor->setWordWrap(look.wordWrap);
    m_host.connectDocument(page.get());
    connect(page.get(), &Document::captionChanged, this, [this, shown = page.get()] {
        const int index = m_tabs->indexOf(shown);
        if (index >= 0)
            showCaption(index, shown->caption());
    });
    connect(page.get(), &Document::savedAs, this,
            [this](const QString &saved) { m_host.AddToHistory(saved); });

    Document *created = page.release();
    showCaption(m_tabs->addTab(created, QString()), created->caption());
    m_proposedSaveName = path;
    m_tabs->setCurrentIndex(m_tabs->count() - 1);
    created->setModified(false);
    if (fromFile)
        m_host.AddToHistory(path);
    m_fileWatch->updateWatchedFiles();
    return created;
}

void DocumentSet::showCaption(int index, const QString &caption)
{
    // A tab's text takes "&" for a mnemonic; the caption is the file's name
    // exactly as it is, "&" included, on screen and to a screen reader.
    m_tabs->setTabText(index, QString(caption).replace(u'&', QStringLiteral("&&")));
    m_tabs->tabBar()->setAccessibleTabName(index, caption);
}

Document *DocumentSet::createRecoveredDocument(const RecoveryRecord &record)
{
    Document *page = CreateDocument(record.caption, QString(), false);
    // Its file as it was when the text was read: Save still asks when
    // another program changed it since.
    page->restore(record.path,
                  std::string_view(record.text.constData(), size_t(record.text.size())),
                  record.encoding, record.lineBreaks, record.stamp);
    m_proposedSaveName = record.path;
    // Later New documents do not repeat a recovered document's caption.
    static const QRegularExpression untitled(QStringLiteral("^Untitled(\\d+)$"));
    const QRegularExpressionMatch match = untitled.match(record.caption);
    if (record.path.isEmpty() && match.hasMatch())
        UntitledCount = qMax(UntitledCount, match.captured(1).toInt());
    m_fileWatch->updateWatchedFiles();
    return page;
}

bool DocumentSet::IsFileOpen(const QString &path) const
{
    return DocumentRules::containsPath(FilePaths(), path);
}

bool DocumentSet::openDocument(const QString &givenPath)
{
    const QString path = absoluteFilePath(givenPath);
    if (IsFileOpen(path)) {
        uiServices().messageBox(m_window, DocumentRules::alreadyOpenMessage(path),
                                QStringLiteral("Open Error"), UiServices::Ok, UiServices::NoIcon);
        return false;
    }
    CreateDocument(DocumentRules::fileNamePart(path), path, true);
    return true;
}

void DocumentSet::newDocument()
{
    const QString caption = DocumentRules::untitledCaption(UntitledCount + 1);
    ++UntitledCount;
    CreateDocument(caption, QString(), false);
}

bool DocumentSet::closeDocument(int index, SaveAsDialog dialog)
{
    const int closed = index;
    Document *page = document(closed);
    if (!page->maybeSave(Document::Closing::Tab, dialog))
        return false;
    // Closed without saving (or saved): its unsaved text is not kept.
    DocumentSafety::of(page)->discard();
    m_tabs->removeTab(closed);
    delete page;
    m_fileWatch->updateWatchedFiles();

    if (m_tabs->count() == 0) {
        newDocument();
        return true;
    }
    m_tabs->setCurrentIndex(DocumentRules::tabToActivateAfterClose(closed, m_tabs->count()));
    return true;
}
