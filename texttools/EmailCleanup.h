#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// The e-mail (forward) cleanup: turns a pasted, forwarded or replied-to mail
// into readable text. Every function here works on the document's real lines
// (no line-break characters in them) and touches no editor, so the command
// handler only reads the lines, calls CleanupEmailText and writes back.

// Returns the cleaned lines: spaces collapsed, quote marks stripped, noise
// lines removed, runs of blank lines squeezed to one and trailing blank lines
// dropped. `changed`, when given, tells whether the result differs from
// `lines`, so a run that changes nothing can leave the document (and its
// modified flag) alone. `origins`, when given, receives for each result line
// the index of the line of `lines` it was made from, so the caller can keep
// that line's own line break. Linear in the size of the text.
QStringList CleanupEmailText(const QStringList &lines, bool *changed = nullptr,
                             QList<qsizetype> *origins = nullptr);

// Every run of two or more spaces (code 32 only) becomes one space; tabs and
// other white space stay as they are.
QString CollapseSpaceRuns(const QString &text);

// Removes the leading run of '>' and ' ' characters, in any mix and number.
// `removed` is set when at least one character went, cleared otherwise (the
// line then comes back unchanged). Leading tabs are not quote marks.
QString StripQuoteMarks(const QString &line, bool &removed);

// How often `c` occurs in `text`.
qsizetype CountChar(QChar c, const QString &text);

// Whether the noise sweep deletes `line`, given the line that follows it
// (the empty string after the last line). Keyword tests ignore letter case
// by upper-casing in the user's locale, and match anywhere in the line.
bool IsRemovableLine(const QString &line, const QString &next);

// Deletes every blank line that is followed by another blank line or by the
// end of the list: no two blank lines stay neighbours, and the list never
// ends with a blank line.
QStringList CollapseBlankLines(const QStringList &lines);

// A line that holds nothing but characters with codes 0 to 32.
bool IsBlankLine(const QString &line);
