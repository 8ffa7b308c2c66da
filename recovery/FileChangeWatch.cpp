#include "FileChangeWatch.h"

#include "DocumentSafety.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/UiServices.h"

#include <QEvent>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QWidget>

namespace {

// Programs that save in several steps (write, then rename, then set the
// mode) are given a moment to finish before the file is looked at.
constexpr int SettleMs = 150;

} // namespace

FileChangeWatch::FileChangeWatch(Host &host, QObject *parent) : QObject(parent), m_host(host)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(SettleMs);
    connect(&m_soon, &QTimer::timeout, this, &FileChangeWatch::checkNow);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileChangeWatch::onFileChanged);
}

void FileChangeWatch::checkOnActivationOf(QWidget *window)
{
    window->installEventFilter(this);
}

bool FileChangeWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Shown again (from the notification area, after MinLock) or activated.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        checkSoon();
    return QObject::eventFilter(watched, event);
}

void FileChangeWatch::updateWatchedFiles()
{
    QSet<QString> wanted;
    for (int i = 0; i < m_host.documentCount(); ++i) {
        if (const DocumentSafety *safety = DocumentSafety::of(m_host.documentEditor(i));
            safety && !safety->path().isEmpty())
            wanted.insert(safety->path());
    }
    const QStringList watched = m_watcher.files();
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            m_watcher.removePath(path);
    }
    // A path the watcher lost (its file replaced or deleted) is added again
    // as soon as a file of that name exists.
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher.addPath(path);
    }
}

void FileChangeWatch::onFileChanged(const QString &path)
{
    // Replaced by a rename, the watched file is gone from the watcher's list.
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
    checkSoon();
}

void FileChangeWatch::checkSoon()
{
    m_soon.start();
}

void FileChangeWatch::checkNow()
{
    // One question at a time: a question's own dialog reactivating the
    // window must not start another round.
    if (m_checking || !m_host.userIsPresent())
        return;
    m_checking = true;
    const auto done = qScopeGuard([this] { m_checking = false; });
    for (int i = 0; i < m_host.documentCount(); ++i)
        checkDocument(i);
    updateWatchedFiles();
}

void FileChangeWatch::checkDocument(int index)
{
    Editor *editor = m_host.documentEditor(index);
    DocumentSafety *safety = DocumentSafety::of(editor);
    if (!safety || safety->path().isEmpty())
        return;
    const QString path = safety->path();
    const FileStamp now = FileStamp::of(path);
    switch (diskAction(safety->diskState(), now, editor->isModified())) {
    case DiskAction::Nothing:
        return;
    case DiskAction::ReportGone:
        // Recorded as gone before the message, so it is said once.
        safety->setDiskState(now);
        editor->markModified();
        safety->changed();
        m_host.showDocument(index);
        uiServices().messageBox(m_host.dialogParent(),
                                QStringLiteral("File ") + path +
                                    QStringLiteral(" was deleted or moved by another program.  "
                                                   "Its text stays open; Save writes it again."),
                                QStringLiteral("File Deleted or Moved"), UiServices::Ok,
                                UiServices::NoIcon);
        return;
    case DiskAction::AskReload: {
        if (now == safety->keptAgainst)
            return;
        safety->keptAgainst = now;
        m_host.showDocument(index);
        const int answer = uiServices().messageBox(
            m_host.dialogParent(),
            QStringLiteral("File ") + path +
                QStringLiteral(" was changed by another program.  Reload it and lose the changes "
                               "made here?"),
            QStringLiteral("File Changed on Disk"), UiServices::YesNo, UiServices::NoIcon);
        if (answer != UiServices::AnswerYes)
            return;
        break;
    }
    case DiskAction::Reload:
        break;
    }
    // Reading it again: the state recorded is the one before the read, so a
    // change made while reading is noticed next time.
    try {
        editor->reloadFromFile(path);
    } catch (const std::exception &error) {
        // The text stays as it was, and the failure is said once.
        safety->setDiskState(now);
        showErrorReport(m_host.dialogParent(), QString::fromUtf8(error.what()));
        return;
    }
    safety->setDiskState(now);
    safety->keptAgainst = FileStamp();
    safety->discard();
}
