#pragma once

#include <QString>

// A path from outside (the command line, a second copy, a file dialog, the
// Reopen list, a drop) made absolute the moment the program takes it, so that
// nothing afterwards depends on the process's current folder: choosing a file
// in a dialog changes that folder, and a relative name would then point at
// another file of the same name.
//
// A relative path is taken against `base` (the current folder when empty).
// Symbolic links are kept as given: "." and repeated "/" are dropped, and a
// ".." removes the component before it only where that component is not a
// symbolic link; after a link, the ".." is resolved the way the system does,
// against the link's target, so the result always names the file the system
// would have opened. An empty path stays empty.
QString absoluteFilePath(const QString &path, const QString &base = QString());
