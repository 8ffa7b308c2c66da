#include "RecoveryStore.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <new>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RecoverySuffix = QStringLiteral(".recovery");

// Memory made ready and not taken within this time is given back.
constexpr std::chrono::seconds KeepBufferFor(60);

// Memory for `bytes` whose every page has been written once, so the kernel
// has already given it real pages.
QByteArray touchedBuffer(qsizetype bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    char *data = buffer.data();
    const qsizetype page = qMax<qsizetype>(::sysconf(_SC_PAGESIZE), 512);
    for (qsizetype at = 0; at < bytes; at += page)
        data[at] = 0;
    return buffer;
}
const QString OwnerSuffix = QStringLiteral(".owner");

// An exclusive lock on `path`, created when missing; -1 when another process
// holds it. A lock file that another copy removed between our open and our
// lock (after it had finished with its files) is no lock at all, so the lock
// is only kept when the path still names the file locked.
int lockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // O_CLOEXEC: a program started by this one must not keep the lock.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Removes the lock file while still holding the lock, then lets go.
void removeLockFile(const QString &path, int fd)
{
    QFile::remove(path);
    ::close(fd);
}

// "<owner>.<serial>.recovery" → owner and serial.
bool splitName(const QString &name, QString *owner, int *serial)
{
    if (!name.endsWith(RecoverySuffix))
        return false;
    const QStringList parts = name.chopped(RecoverySuffix.size()).split('.');
    if (parts.size() != 2 || parts[0].isEmpty())
        return false;
    bool ok = false;
    *serial = parts[1].toInt(&ok);
    *owner = parts[0];
    return ok;
}

} // namespace

RecoveryStore::RecoveryStore(const QString &folder) : m_folder(folder)
{
    if (m_folder.isEmpty())
        return;
    for (int attempt = 0; attempt < 5 && m_lockFd < 0; ++attempt) {
        m_owner = QString::number(::getpid()) + '-' +
                  QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString lock = m_folder + '/' + m_owner + OwnerSuffix;
        if (QFileInfo::exists(lock))
            continue;
        m_lockFd = lockFile(lock);
    }
    if (m_lockFd < 0) {
        qWarning("recovery files are off: no lock can be had in %s", qPrintable(m_folder));
        return;
    }
    m_worker = std::thread([this] { run(); });
}

RecoveryStore::~RecoveryStore()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString RecoveryStore::newFile()
{
    return m_folder + '/' + m_owner + '.' + QString::number(m_nextSerial++) + RecoverySuffix;
}

void RecoveryStore::write(const QString &file, const QByteArray &header, const QByteArray &text)
{
    enqueue(Job{file, false, header, text});
}

void RecoveryStore::remove(const QString &file)
{
    enqueue(Job{file, true, {}, {}});
}

void RecoveryStore::enqueue(Job job)
{
    if (!isAvailable() || !m_worker.joinable() || job.file.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Only the newest state of a file matters: an older write still
        // waiting would only cost time.
        std::erase_if(m_jobs, [&](const Job &queued) { return queued.file == job.file; });
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void RecoveryStore::prepareBuffer(qsizetype bytes)
{
    if (bytes < PreparedFrom || !isAvailable() || !m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bufferAskedAt = std::chrono::steady_clock::now();
        if (m_bufferWanted >= bytes || m_buffer.size() >= bytes)
            return;
        // Room for the text to grow a little before a larger one is needed.
        m_bufferWanted = bytes + bytes / 16 + (64 << 10);
    }
    m_wake.notify_one();
}

QByteArray RecoveryStore::takeBuffer(qsizetype bytes)
{
    if (bytes < PreparedFrom)
        return {};
    QByteArray taken;
    {
        std::lock_guard lock(m_mutex);
        if (m_buffer.size() < bytes)
            return {};
        taken = std::move(m_buffer);
        m_buffer = QByteArray();
        m_bufferWanted = 0;
    }
    // Shrinking keeps the memory.
    taken.resize(bytes);
    return taken;
}

void RecoveryStore::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return isIdle(); });
}

bool RecoveryStore::isIdle() const
{
    return m_jobs.empty() && !m_busy && m_bufferWanted <= m_buffer.size();
}

void RecoveryStore::run()
{
    // This thread gives way to the interface thread: on a busy machine the
    // copy of a large text may well take a moment longer to reach the disk,
    // but typing must not wait for it. (A thread's own nice value, as Linux
    // keeps one for each thread.)
    const int tid = int(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(tid), qMin(nice + 10, 19));
    for (;;) {
        Job job;
        qsizetype prepare = 0;
        QByteArray unused;
        {
            std::unique_lock lock(m_mutex);
            const auto hasWork = [this] {
                return m_stop || !m_jobs.empty() || m_bufferWanted > m_buffer.size();
            };
            if (m_buffer.isNull()) {
                m_wake.wait(lock, hasWork);
            } else if (!m_wake.wait_until(lock, m_bufferAskedAt + KeepBufferFor, hasWork) &&
                       std::chrono::steady_clock::now() >= m_bufferAskedAt + KeepBufferFor) {
                // Nobody took it: the memory goes back (freed outside the lock).
                unused = std::move(m_buffer);
                m_buffer = QByteArray();
                m_bufferWanted = 0;
                continue;
            }
            // Writes first: memory for a later copy can wait, the text cannot.
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_busy = true;
            } else if (m_stop) {
                return;
            } else if (m_bufferWanted > m_buffer.size()) {
                prepare = m_bufferWanted;
                m_busy = true;
            } else {
                continue;
            }
        }
        if (prepare > 0) {
            QByteArray buffer;
            try {
                buffer = touchedBuffer(prepare);
            } catch (const std::bad_alloc &) {
                // No memory to spare: the copy is made in fresh memory then,
                // as for a small text.
                std::lock_guard lock(m_mutex);
                m_bufferWanted = 0;
            }
            std::lock_guard lock(m_mutex);
            // Kept unless a larger one came meanwhile; the smaller one goes,
            // freed outside the lock.
            if (buffer.size() > m_buffer.size())
                std::swap(buffer, m_buffer);
            m_busy = false;
            if (isIdle())
                m_idle.notify_all();
            continue;
        }
        if (job.remove) {
            QFile::remove(job.file);
        } else {
            QString error;
            const std::string_view header(job.header.constData(), size_t(job.header.size()));
            const std::string_view text(job.text.constData(), size_t(job.text.size()));
            // A failed write keeps the previous version; the text is still in
            // the editor, and the next change tries again.
            if (!AtomicFile::write(job.file, {header, text}, &error, 0600))
                qWarning("cannot write the recovery file %s: %s", qPrintable(job.file),
                         qPrintable(error));
        }
        job = Job();
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            if (isIdle())
                m_idle.notify_all();
        }
    }
}

void RecoveryStore::removeAll()
{
    if (!isAvailable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bufferWanted = 0;
    }
    waitUntilIdle();
    const QStringList own =
        QDir(m_folder).entryList({m_owner + QStringLiteral(".*") + RecoverySuffix}, QDir::Files);
    for (const QString &name : own)
        QFile::remove(m_folder + '/' + name);
    removeLockFile(m_folder + '/' + m_owner + OwnerSuffix, m_lockFd);
    m_lockFd = -1;
}

OrphanClaim::OrphanClaim(const QString &folder, const QString &ownOwner) : m_folder(folder)
{
    if (folder.isEmpty())
        return;
    // Owner by owner, each owner's files in the order it made them.
    QMap<QString, QMap<int, QString>> byOwner;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + RecoverySuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QString owner;
        int serial = 0;
        if (splitName(name, &owner, &serial) && owner != ownOwner)
            byOwner[owner].insert(serial, name);
    }
    // The locks of copies that ended without leaving any text go.
    const QStringList locks =
        QDir(folder).entryList({QStringLiteral("*") + OwnerSuffix}, QDir::Files);
    for (const QString &name : locks) {
        const QString owner = name.chopped(OwnerSuffix.size());
        if (owner == ownOwner || byOwner.contains(owner))
            continue;
        const QString lock = folder + '/' + name;
        if (const int fd = lockFile(lock); fd >= 0)
            removeLockFile(lock, fd);
    }
    for (auto owner = byOwner.cbegin(); owner != byOwner.cend(); ++owner) {
        const QString lock = folder + '/' + owner.key() + OwnerSuffix;
        const int fd = lockFile(lock);
        if (fd < 0)
            continue; // that copy still runs
        m_owners.append({lock, fd});
        for (const QString &name : owner.value()) {
            const QString file = folder + '/' + name;
            if (std::optional<RecoveryRecord> record = RecoveryFile::read(file)) {
                m_entries.append({file, std::move(*record)});
                m_adopted.append(false);
            } else {
                qWarning("not a recovery file, left as it is: %s", qPrintable(file));
            }
        }
    }
}

OrphanClaim::~OrphanClaim()
{
    for (const Owner &owner : std::as_const(m_owners))
        ::close(owner.fd);
}

bool OrphanClaim::adopt(qsizetype index, const QString &newFile)
{
    if (index < 0 || index >= m_entries.size() || m_adopted.at(index))
        return false;
    if (::rename(QFile::encodeName(m_entries.at(index).file).constData(),
                 QFile::encodeName(newFile).constData()) != 0)
        return false;
    m_adopted[index] = true;
    return true;
}

void OrphanClaim::removeAll()
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!m_adopted.at(i))
            QFile::remove(m_entries.at(i).file);
    }
    // A lock is given up with its file only when none of its owner's files is
    // left (one that could not be read stays, and is found again next time).
    for (const Owner &owner : std::as_const(m_owners)) {
        const QString prefix = QFileInfo(owner.lockFile).completeBaseName();
        const bool left =
            !QDir(m_folder)
                 .entryList({prefix + QStringLiteral(".*") + RecoverySuffix}, QDir::Files)
                 .isEmpty();
        if (left)
            ::close(owner.fd);
        else
            removeLockFile(owner.lockFile, owner.fd);
    }
    m_owners.clear();
    m_entries.clear();
    m_adopted.clear();
}
