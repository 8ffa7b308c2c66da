#include "RecoveryStore.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RecoverySuffix = QStringLiteral(".recovery");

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

RecoveryStore::RecoveryStore(const QString &folder, qsizetype sliceBytes)
    : m_folder(folder), m_sliceBytes(qMax<qsizetype>(sliceBytes, 1))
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

void RecoveryStore::beginWrite(const QString &file, const QByteArray &header, qint64 textBytes)
{
    if (!isAvailable() || !m_worker.joinable() || file.isEmpty())
        return;
    abandonWrite(file);
    m_open.insert(file);
    qsizetype prepare = qsizetype(qMin<qint64>(textBytes, m_sliceBytes));
    {
        std::lock_guard lock(m_mutex);
        if (m_buffers[0].size() >= prepare && m_buffers[1].size() >= prepare)
            prepare = 0;
        else
            ++m_preparing;
    }
    enqueue(Job{Job::Begin, file, header, prepare, -1, 0});
}

bool RecoveryStore::appendSlice(const QString &file, std::initializer_list<std::string_view> parts,
                                bool wait)
{
    if (!m_open.contains(file))
        return true;
    qsizetype bytes = 0;
    for (std::string_view part : parts)
        bytes += qsizetype(part.size());
    int index = -1;
    {
        std::unique_lock lock(m_mutex);
        // A free buffer large enough; while the worker is making them ready,
        // only such a one, else any free one (grown below).
        const auto pick = [&] {
            for (int i : {0, 1}) {
                if (!m_bufferInUse[i] && m_buffers[i].size() >= bytes)
                    return i;
            }
            if (m_preparing > 0 && !wait)
                return -1;
            for (int i : {0, 1}) {
                if (!m_bufferInUse[i])
                    return i;
            }
            return -1;
        };
        index = pick();
        if (index < 0) {
            if (!wait)
                return false;
            m_bufferFree.wait(lock, [&] { return (index = pick()) >= 0; });
        }
        m_bufferInUse[index] = true;
    }
    // The buffer is this thread's until the job below hands it over. One too
    // small is replaced rather than grown, which would copy its old bytes.
    QByteArray &buffer = m_buffers[index];
    if (buffer.size() < bytes)
        buffer = QByteArray(bytes, Qt::Uninitialized);
    char *to = buffer.data();
    for (std::string_view part : parts) {
        if (part.empty())
            continue; // its data() may be null, which memcpy must not get
        std::memcpy(to, part.data(), part.size());
        to += part.size();
    }
    enqueue(Job{Job::Slice, file, {}, 0, index, bytes});
    return true;
}

void RecoveryStore::finishWrite(const QString &file)
{
    if (m_open.remove(file))
        enqueue(Job{Job::Finish, file, {}, 0, -1, 0});
}

void RecoveryStore::abandonWrite(const QString &file)
{
    if (!m_open.remove(file))
        return;
    bool begun = true;
    {
        std::lock_guard lock(m_mutex);
        // The jobs of this write still waiting are dropped: those after its
        // Begin, the Begin included, or all of the file's when the worker
        // has already started it (whatever came before a started Begin is
        // done).
        auto from = m_jobs.begin();
        for (auto job = m_jobs.begin(); job != m_jobs.end(); ++job) {
            if (job->kind == Job::Begin && job->file == file) {
                from = job;
                begun = false;
            }
        }
        bool freed = false;
        for (auto job = from; job != m_jobs.end();) {
            if (job->file != file) {
                ++job;
                continue;
            }
            if (job->kind == Job::Slice) {
                m_bufferInUse[job->buffer] = false;
                freed = true;
            } else if (job->kind == Job::Begin && job->prepare > 0) {
                --m_preparing;
                freed = true;
            }
            job = m_jobs.erase(job);
        }
        if (freed)
            m_bufferFree.notify_all();
        if (!begun && isIdle())
            m_idle.notify_all();
    }
    if (begun)
        enqueue(Job{Job::Abandon, file, {}, 0, -1, 0});
}

void RecoveryStore::remove(const QString &file)
{
    abandonWrite(file);
    enqueue(Job{Job::Remove, file, {}, 0, -1, 0});
}

void RecoveryStore::enqueue(Job job)
{
    if (!isAvailable() || !m_worker.joinable() || job.file.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void RecoveryStore::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return isIdle(); });
}

bool RecoveryStore::isIdle() const
{
    return m_jobs.empty() && !m_busy;
}

void RecoveryStore::run()
{
    // This thread gives way to the interface thread: on a busy machine a
    // large text may well take a moment longer to reach the disk, but typing
    // must not wait for it. (A thread's own nice value, as Linux keeps one
    // for each thread.)
    const int tid = int(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(tid), qMin(nice + 10, 19));
    // The versions being written, by file. Those still here when the thread
    // ends were never finished: their temporary files go with them.
    std::map<QString, std::unique_ptr<AtomicFile::Replacement>> writing;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        switch (job.kind) {
        case Job::Begin: {
            if (job.prepare > 0)
                prepareBuffers(job.prepare);
            auto file = std::make_unique<AtomicFile::Replacement>(job.file, 0600);
            file->append(std::string_view(job.header.constData(), size_t(job.header.size())));
            writing[job.file] = std::move(file);
            break;
        }
        case Job::Slice:
            if (const auto found = writing.find(job.file); found != writing.end()) {
                const QByteArray &buffer = m_buffers[job.buffer];
                found->second->append(std::string_view(buffer.constData(), size_t(job.bytes)));
            }
            break;
        case Job::Finish:
            if (const auto found = writing.find(job.file); found != writing.end()) {
                // A failed write keeps the previous version; the text is
                // still in the editor, and the next change tries again.
                if (!found->second->commit())
                    qWarning("cannot write the recovery file %s: %s", qPrintable(job.file),
                             qPrintable(found->second->error()));
                writing.erase(found);
            }
            break;
        case Job::Abandon:
            writing.erase(job.file);
            break;
        case Job::Remove:
            writing.erase(job.file);
            QFile::remove(job.file);
            break;
        }
        {
            std::lock_guard lock(m_mutex);
            if (job.kind == Job::Slice) {
                m_bufferInUse[job.buffer] = false;
                m_bufferFree.notify_all();
            }
            m_busy = false;
            if (isIdle())
                m_idle.notify_all();
        }
    }
}

void RecoveryStore::prepareBuffers(qsizetype bytes)
{
    for (int i : {0, 1}) {
        QByteArray buffer;
        {
            std::lock_guard lock(m_mutex);
            // One in use is being filled, or holds a slice: left as it is.
            if (m_bufferInUse[i] || m_buffers[i].size() >= bytes)
                continue;
            m_bufferInUse[i] = true;
        }
        try {
            buffer = touchedBuffer(bytes);
        } catch (const std::bad_alloc &) {
            // No memory to spare now: the slice grows the buffer itself.
        }
        std::lock_guard lock(m_mutex);
        if (buffer.size() > m_buffers[i].size())
            std::swap(buffer, m_buffers[i]);
        m_bufferInUse[i] = false;
    }
    std::lock_guard lock(m_mutex);
    --m_preparing;
    m_bufferFree.notify_all();
}

void RecoveryStore::removeAll()
{
    if (!isAvailable())
        return;
    const QSet<QString> open = m_open;
    for (const QString &file : open)
        abandonWrite(file);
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
