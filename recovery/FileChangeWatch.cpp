#include "FileChangeWatch.h"

#include "DocumentSafety.h"
#include "document/Document.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/FileStamp.h"
#include "platform/NativePath.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QWidget>

#include <unistd.h>

namespace {

// Programs that save in several steps (write, then rename, then set the
// mode) are given a moment to finish before the file is looked at.
constexpr int SettleMs = 150;

// What to do about a document whose file was recorded as `recorded` and is now `now`.
enum class DiskAction {
    Nothing,    // the same file as read or saved (or still gone)
    Reload,     // changed, and the document holds no changes of its own
    AskReload,  // changed, and the document has changes that a reload would lose
    ReportGone, // deleted or moved away: the text stays, marked as changed
};

DiskAction diskAction(const FileStamp &recorded, const FileStamp &now, bool documentModified)
{
    if (!now.exists)
        return recorded.exists ? DiskAction::ReportGone : DiskAction::Nothing;
    if (now == recorded)
        return DiskAction::Nothing;
    return documentModified ? DiskAction::AskReload : DiskAction::Reload;
}

} // namespace

FileChangeWatch::FileChangeWatch(Host &host, QObject *parent) : QObject(parent), m_host(host)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(SettleMs);
    connect(&m_soon, &QTimer::timeout, this, &FileChangeWatch::checkNow);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileChangeWatch::onFileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &FileChangeWatch::onFolderChanged);
}

void FileChangeWatch::follow(Document *document)
{
    connect(document, &Document::fileSynced, this, [this] { updateWatchedFiles(); });
}

void FileChangeWatch::checkOnActivationOf(QWidget *window)
{
    window->installEventFilter(this);
    // Back from another program into any window of this one (a tool
    // window, say, rather than the main window).
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    checkSoon();
            });
}

bool FileChangeWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Shown again (from the notification area, after MinLock) or activated.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        checkSoon();
    return QObject::eventFilter(watched, event);
}

namespace {

// The folder to watch for `path` to appear: its own folder, or, when that is
// gone too, the nearest folder above it that is there.
QString nearestFolder(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!isExistingFolder(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

} // namespace

QString FileChangeWatch::watchName(const QString &path)
{
    // QFileSystemWatcher gives the system a name the way Qt encodes it, which
    // loses one that is not UTF-8. Such a path is watched through a symbolic
    // link of a plain name in a private folder of ours: the system follows it
    // to whatever the path names at the moment, as it would the path itself.
    const QByteArray native = nativePath(path);
    if (QFile::encodeName(path) == native)
        return path;
    if (const auto found = m_links.constFind(path); found != m_links.cend())
        return *found;
    if (!m_linkFolder)
        m_linkFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                       QStringLiteral("/vellumnote-watch-XXXXXX"));
    if (!m_linkFolder->isValid())
        return {};
    const QString link = m_linkFolder->filePath(QString::number(++m_linkCount));
    if (::symlink(native.constData(), QFile::encodeName(link).constData()) != 0)
        return {};
    m_links.insert(path, link);
    return link;
}

bool FileChangeWatch::updateWatchedFiles()
{
    QSet<QString> files;
    QSet<QString> folders;
    QSet<QString> named; // the paths behind both, as the documents hold them
    for (int i = 0; i < m_host.documentCount(); ++i) {
        const QString path = m_host.document(i)->path();
        if (path.isEmpty())
            continue;
        if (pathExists(path)) {
            named.insert(path);
            if (const QString name = watchName(path); !name.isEmpty())
                files.insert(name);
        }
        // The watcher lets go of a file once it is deleted or replaced, and
        // of a folder once it is removed; the folder above is watched too, so
        // a file (or folder) of that name coming back is noticed.
        if (const QString folder = nearestFolder(path); !folder.isEmpty()) {
            named.insert(folder);
            if (const QString name = watchName(folder); !name.isEmpty())
                folders.insert(name);
        }
    }
    // A file gone or back is news; one merely closed or renamed by Save As
    // is not, which only a closed document's file can tell.
    bool goneOrBack = false;
    const QStringList watchedFiles = m_watcher.files();
    for (const QString &path : watchedFiles) {
        if (files.contains(path))
            continue;
        m_watcher.removePath(path);
        if (!QFileInfo::exists(path))
            goneOrBack = true;
    }
    const QStringList watchedFolders = m_watcher.directories();
    for (const QString &folder : watchedFolders) {
        if (!folders.contains(folder))
            m_watcher.removePath(folder);
    }
    for (const QString &path : std::as_const(files)) {
        if (!watchedFiles.contains(path) && m_watcher.addPath(path))
            goneOrBack = true;
    }
    for (const QString &folder : std::as_const(folders)) {
        if (!watchedFolders.contains(folder))
            m_watcher.addPath(folder);
    }
    for (auto link = m_links.begin(); link != m_links.end();) {
        if (named.contains(link.key())) {
            ++link;
            continue;
        }
        ::unlink(QFile::encodeName(*link).constData());
        link = m_links.erase(link);
    }
    return goneOrBack;
}

void FileChangeWatch::onFileChanged(const QString &)
{
    // Replaced by a rename, the watched file is gone from the watcher's list;
    // it is watched again from the check.
    checkSoon();
}

void FileChangeWatch::onFolderChanged(const QString &)
{
    // Anything in a folder of an open document: what matters here is a
    // document's file that went or came back (or a folder on its way);
    // changes to the file itself come from its own watch.
    if (updateWatchedFiles())
        checkSoon();
}

void FileChangeWatch::checkSoon()
{
    m_soon.start(SettleMs);
}

void FileChangeWatch::checkNow()
{
    // One question at a time: a question's own dialog reactivating the
    // window must not start another round.
    if (m_checking || !m_host.userIsPresent())
        return;
    // A message now would come up under the user's fingers and take the
    // next keys: the check waits until the typing stops.
    if (const int typing = msUntilTypingPause(); typing > 0) {
        m_soon.start(typing);
        return;
    }
    m_checking = true;
    const auto done = qScopeGuard([this] { m_checking = false; });
    for (int i = 0; i < m_host.documentCount(); ++i)
        checkDocument(i);
    updateWatchedFiles();
}

void FileChangeWatch::checkDocument(int index)
{
    Document *document = m_host.document(index);
    DocumentSafety *safety = DocumentSafety::of(document);
    if (!safety || document->path().isEmpty())
        return;
    const QString path = document->path();
    const FileStamp now = FileStamp::of(path);
    // Reading the file over changes made here keeps them a step back in the
    // undo history, and in their recovery file until the document is saved
    // or closed.
    bool overChanges = safety->keepsTextBeforeReload();
    switch (diskAction(document->diskStamp(), now, document->isModified())) {
    case DiskAction::Nothing:
        return;
    case DiskAction::ReportGone:
        // Recorded as gone before the message, so it is said once.
        document->setDiskStamp(now);
        document->editor()->markModified();
        safety->changed();
        m_host.showDocument(index);
        uiServices().messageBox(m_host.dialogParent(),
                                QStringLiteral("File ") + pathForDisplay(path) +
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
        const QPointer<Document> asked = document;
        const int answer = uiServices().askBeforeDiscarding(
            m_host.dialogParent(),
            QStringLiteral("File ") + pathForDisplay(path) +
                QStringLiteral(" was changed by another program.  Reload it and lose the changes "
                               "made here?"),
            QStringLiteral("File Changed on Disk"), UiServices::YesNo, UiServices::AnswerNo);
        // The question may have waited for the user to stop typing: the
        // document must still be there, and its file as the user was told.
        if (answer != UiServices::AnswerYes || !asked || !(FileStamp::of(path) == now))
            return;
        overChanges = true;
        break;
    }
    case DiskAction::Reload:
        break;
    }
    // Reading it again: the stamp the document records is the file's before
    // the read, so a change made while reading is noticed next time.
    try {
        if (overChanges) {
            safety->keepThroughReload();
            document->reload(Document::Reload::AsEdit);
        } else {
            document->reload();
        }
    } catch (const std::exception &error) {
        // The text stays as it was, and the failure is said once.
        document->setDiskStamp(now);
        showErrorReport(m_host.dialogParent(), QString::fromUtf8(error.what()));
        return;
    }
    safety->keptAgainst = FileStamp();
    if (!overChanges)
        safety->discard();
}
