#pragma once

#include <QString>
#include <QStringList>

// The rules of the document tabs that need no window.
namespace DocumentRules {

// The tab to make active after closing the tab at `closedIndex` when
// `remaining` tabs (at least one) are left: the one after the closed tab's
// place, counting round, and the second tab when the last one was closed.
int tabToActivateAfterClose(int closedIndex, int remaining);

// The file-name part of a path, as a tab's caption shows it: the text after
// its last "/", readable even where the name is not UTF-8 (pathForDisplay).
QString fileNamePart(const QString &path);

// The caption of a new document: "Untitled" and its number.
QString untitledCaption(int number);

// The message when a file asked for is open already: "File <path> is already
// open.", whichever way the file came in.
QString alreadyOpenMessage(const QString &path);

// Whether `paths` holds `path`, ignoring letter case; empty entries (never
// saved documents) never match.
bool containsPath(const QStringList &paths, const QString &path);

} // namespace DocumentRules
