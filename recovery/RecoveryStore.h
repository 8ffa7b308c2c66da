#pragma once

#include "RecoveryFile.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string_view>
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
// Writes go to a worker thread in the order they were asked for, so a large
// document's text reaches the disk without holding up typing, and a removal
// asked for after a write is never overtaken by it. A file is written in
// pieces: beginWrite() with the header, the text in slices, then
// finishWrite(). Each slice is copied into one of two small buffers that the
// worker writes out and gives back, so the text is never held twice in
// memory and the thread handing it in does nothing but copy a few megabytes
// at a time. The pieces go to a temporary file in the folder, renamed over
// the old file once it is whole and on the disk (AtomicFile::Replacement): a
// write abandoned half-way, or cut short by a crash, leaves the previous
// version. Nothing is written outside the folder.
//
// Used from one thread (the interface thread) besides its own worker.
class RecoveryStore
{
public:
    // The largest slice: what one turn of the event loop copies, and the size
    // of each of the two buffers.
    static constexpr qsizetype DefaultSliceBytes = 4 << 20;

    // Takes an owner lock in `folder`; an empty folder, or one where no lock
    // can be had, leaves recovery off (isAvailable() false, writes ignored).
    explicit RecoveryStore(const QString &folder, qsizetype sliceBytes = DefaultSliceBytes);
    // Finishes the queued work; writes not finished by then are abandoned.
    // The files stay: only removeAll() (the normal end) and the document's
    // own removals delete them.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    bool isAvailable() const { return m_lockFd >= 0; }
    QString folder() const { return m_folder; }
    QString owner() const { return m_owner; }
    qsizetype sliceBytes() const { return m_sliceBytes; }

    // The name for the recovery file of one more document of this copy.
    QString newFile();

    // Starts a new version of `file`, beginning with `header`, for a text of
    // `textBytes`; an unfinished write of the same file is abandoned first.
    // The worker makes the buffers ready for the slices first: fresh memory
    // costs a page fault at the first write to each page, which on some
    // machines (virtual ones above all) takes many times longer than copying
    // the bytes, so that cost is the worker's and not the interface's.
    void beginWrite(const QString &file, const QByteArray &header, qint64 textBytes);
    // Hands in the next slice of the text begun for `file`: the parts, one
    // after the other, at most sliceBytes() in all, are copied before this
    // returns. Returns false only when the slice must be handed in again
    // later: both buffers are still being written out (or made ready) and
    // `wait` is false. With `wait`, it waits for a buffer instead.
    bool appendSlice(const QString &file, std::initializer_list<std::string_view> parts, bool wait);
    // The text is complete: the new version replaces the file.
    void finishWrite(const QString &file);
    // The new version is given up; the file stays as it was.
    void abandonWrite(const QString &file);
    // Removes the file, after any write of it asked for before (an unfinished
    // one is abandoned).
    void remove(const QString &file);

    // Blocks until every queued job is done.
    void waitUntilIdle();
    // The normal end of the program: every file of this copy goes, and its
    // owner lock with it. Recovery is off afterwards.
    void removeAll();

private:
    struct Job
    {
        enum Kind { Begin, Slice, Finish, Abandon, Remove };
        Kind kind = Remove;
        QString file;
        QByteArray header;     // Begin
        qsizetype prepare = 0; // Begin: the size the buffers are made ready for
        int buffer = -1;       // Slice: which of the two buffers
        qsizetype bytes = 0;   // Slice: how much of it
    };

    void run();
    void enqueue(Job job);
    // On the worker: both buffers at least `bytes` large, every page touched.
    void prepareBuffers(qsizetype bytes);
    // With m_mutex held.
    bool isIdle() const;

    QString m_folder;
    QString m_owner;
    int m_lockFd = -1;
    int m_nextSerial = 1;
    qsizetype m_sliceBytes;
    // The files begun and not yet finished or abandoned (interface thread).
    QSet<QString> m_open;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::condition_variable m_bufferFree;
    std::deque<Job> m_jobs;
    // The slices' buffers; one in use is being filled or written out.
    QByteArray m_buffers[2];
    bool m_bufferInUse[2] = {false, false};
    // Begins whose buffers the worker has yet to make ready.
    int m_preparing = 0;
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
