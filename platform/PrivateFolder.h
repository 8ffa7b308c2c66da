#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

// A folder of the user's alone, for what no other user may read or replace:
// the instance lock and the hand-off socket, the recovery files.
//
// Each folder on the way is made with mode 0700 when it is missing; one that
// is there already is used only when it is a real folder (not a symbolic
// link), the user's own, and closed to everybody else. A folder that fails
// this is never changed or written into: another user may have made it to
// read or replace what the program keeps there.
struct PrivateFolder
{
    QString path;    // the folder to use; empty when none could be had
    QString refused; // the folder wanted and not used; empty when it was used
    QString reason;  // why it was not, as "it belongs to another user"

    bool isFallback() const { return !refused.isEmpty() && !path.isEmpty(); }
};

// `names`, one inside the other, below `base` (which is the user's to share
// as they like, and is not checked). Refused at the first folder that fails.
PrivateFolder privateFolder(const QByteArray &base, std::initializer_list<QByteArray> names);

// The user's own folder in the temporary folder, vellumnote-<uid>, and
// `name` in it: where the program keeps what has no better place.
PrivateFolder temporaryPrivateFolder(const QByteArray &name);

// `wanted` when it can be used, else the temporary folder's `fallbackName`,
// with `wanted`'s refusal kept so the user can be told.
PrivateFolder withFallback(const PrivateFolder &wanted, const QByteArray &fallbackName);
