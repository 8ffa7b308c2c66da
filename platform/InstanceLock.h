#pragma once

#include "PrivateFolder.h"

#include <QString>

// The folder that the running copy's lock and request socket live in:
// $XDG_RUNTIME_DIR/vellumnote, or, without a runtime folder, one of the
// user's own under the temporary folder. Created with mode 0700; a folder
// that belongs to somebody else or can be reached by others is refused, so
// no other user can take the lock or the socket, and the one under the
// temporary folder is used in its place (every copy comes to the same
// choice, so they still find each other). Empty when neither can be used.
QString instanceRuntimeFolder();
// The same, with the folder refused and why, for telling the user.
PrivateFolder instanceRuntimeFolderChoice();

// "SINGLE.MUTEX": an exclusive lock on a file of that name in the runtime
// folder. The first copy of the program holds it for its whole run; the
// kernel releases it when the process ends, however it ends.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this process now holds the lock (or no lock can be had at all,
    // in which case it runs as if it were the only copy); false when another
    // process holds it.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
};
