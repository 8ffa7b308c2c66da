#pragma once

#include <QString>
#include <initializer_list>
#include <string_view>

// How the program writes a file it saves: never in place. The bytes go to a
// temporary file beside the target, are flushed to the disk, and the temporary
// file is then renamed over the target, which the kernel does atomically. A
// save that fails or is killed half-way (full disk, size limit, power loss)
// therefore leaves the old file whole. Because the rename puts a new file in
// place, the old file's permissions and owner are copied to it first, and a
// symbolic link is followed to its final target, so the link stays a link.
namespace AtomicFile {

// Writes the parts one after the other as the file's new contents. Returns
// false and fills `error` (when given) if anything failed; the old file is
// then untouched and no temporary file is left behind. `mode`, when not -1,
// is the new file's permission bits instead of the old file's.
bool write(const QString &path, std::initializer_list<std::string_view> parts,
           QString *error = nullptr, int mode = -1);

// The path a write to `path` ends up at: the target of a chain of symbolic
// links, or the path itself.
QString resolveLinks(const QString &path);

} // namespace AtomicFile
