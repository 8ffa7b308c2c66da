#pragma once

#include "RecoveryFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// This copy's recovery files, in the per-user recovery folder.
//
// Several copies of the program may run at once (the first copy and further,
// independent windows), so every file belongs to the copy that wrote it: its
// name starts with that copy's owner name, and the copy holds an exclusive
// lock on "<owner>.owner" for as long as it runs. The kernel releases the lock
// when the process ends, however it ends, so files whose owner's lock can be
// taken were left by a copy that no longer runs; no running copy ever touches
// another running copy's files.
//
// Writes go to a worker thread in the order they were asked for: a large
// document's text is written without holding up typing, and a removal asked
// for after a write is never overtaken by it. Each file is written whole to a
// temporary file in the folder and renamed over the old one (AtomicFile), so a
// crash mid-write leaves the previous version. Nothing is written outside the
// folder.
class RecoveryStore
{
public:
    // Takes an owner lock in `folder`; an empty folder, or one where no lock
    // can be had, leaves recovery off (isAvailable() false, writes ignored).
    explicit RecoveryStore(const QString &folder);
    // Finishes the queued work. The files stay: only removeAll() (the normal
    // end) and the document's own removals delete them.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    bool isAvailable() const { return m_lockFd >= 0; }
    QString folder() const { return m_folder; }
    QString owner() const { return m_owner; }

    // The name for the recovery file of one more document of this copy.
    QString newFile();
    // Queues a write of `header` followed by `text` as the whole of `file`;
    // a queued, not yet started job for the same file is dropped.
    void write(const QString &file, const QByteArray &header, const QByteArray &text);
    void remove(const QString &file);
    // Memory for the copy of a large text, made ready on the worker thread.
    // Fresh memory costs a page fault at the first write to each page, and
    // on some machines (virtual ones above all) the faults of 100 MB take
    // many times longer than copying the bytes; with the pages touched
    // beforehand on the worker, only the copy is left to the interface
    // thread. Texts below PreparedFrom bytes are copied into fresh memory.
    static constexpr qsizetype PreparedFrom = 1 << 20;
    // Asks for memory for a text of `bytes` (and some growth) to be made
    // ready; cheap when it is, or is being made. Memory that nobody takes
    // is given back after a minute.
    void prepareBuffer(qsizetype bytes);
    // The memory made ready, sized `bytes`, when it is large enough; a null
    // QByteArray otherwise (not asked for, still being made, or too small).
    QByteArray takeBuffer(qsizetype bytes);

    // Blocks until every queued job is done, the memory asked for made ready
    // included.
    void waitUntilIdle();
    // The normal end of the program: every file of this copy goes, and its
    // owner lock with it. Recovery is off afterwards.
    void removeAll();

private:
    struct Job
    {
        QString file;
        bool remove = false;
        QByteArray header;
        QByteArray text;
    };

    void run();
    void enqueue(Job job);
    // With m_mutex held.
    bool isIdle() const;

    QString m_folder;
    QString m_owner;
    int m_lockFd = -1;
    int m_nextSerial = 1;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    // The memory made ready, the size asked for (0: none), and when it was
    // last asked for.
    QByteArray m_buffer;
    qsizetype m_bufferWanted = 0;
    std::chrono::steady_clock::time_point m_bufferAskedAt;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};

// The recovery files of copies that no longer run, held for this copy while
// it offers them: their owners' locks are taken, so another copy starting at
// the same moment neither offers nor deletes them. Letting go of the claim
// without adopting or removing the files keeps them for the next start.
class OrphanClaim
{
public:
    struct Entry
    {
        QString file;
        RecoveryRecord record;
    };

    // `ownOwner` is this copy's owner name, never claimed. Files that cannot
    // be read as recovery files are left where they are, unlisted.
    OrphanClaim(const QString &folder, const QString &ownOwner);
    ~OrphanClaim();
    OrphanClaim(const OrphanClaim &) = delete;
    OrphanClaim &operator=(const OrphanClaim &) = delete;

    // In the order the ended copy made them, copy by copy.
    const QList<Entry> &entries() const { return m_entries; }
    // Renames an entry's file to `newFile` (one of this copy's names), which
    // its recovered document then keeps writing.
    bool adopt(qsizetype index, const QString &newFile);
    // Deletes every claimed file not adopted, and the ended copies' locks.
    void removeAll();

private:
    struct Owner
    {
        QString lockFile;
        int fd;
    };

    QString m_folder;
    QList<Owner> m_owners;
    QList<Entry> m_entries;
    QList<bool> m_adopted;
};
