#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

// The pure text functions behind Sort Alphabetically, Web-Ready Code and HTML
// Skeleton. They take and give the document's real lines (never the lines as
// wrapped on screen); the line breaks between them are the caller's.

// The lines in ascending order, compared as the given locale collates text
// with letter case ignored ("Apple" before "banana" before "cherry"). Empty
// lines come first; duplicates stay; lines that compare equal (those that
// differ only in case, for instance) keep their order. Leading spaces take
// part in the comparison.
// `origins`, when given, receives for each sorted line its index in `lines`.
QStringList SortLines(QStringList lines, const QLocale &locale = QLocale(),
                      QList<qsizetype> *origins = nullptr);

// The lines made safe to show inside an HTML page: every "<" becomes "&lt;"
// and every ">" becomes "&gt;", nothing else changes (ampersands and quotes
// stay, so an entity already in the text shows as written), and the whole is
// wrapped in a first line "<pre>" and a last line "</pre>". Running it again
// escapes the brackets of those two lines and wraps everything once more.
// The result's line i + 1 is made from line i of `lines`; the first and the
// last line are the ones added.
QStringList MakeWebReadyCode(const QStringList &lines);

// The twelve lines of the page frame that HTML Skeleton types in at the caret,
// joined by `lineBreak` (the document's own), with none before the first line
// or after the last. With a one-character line break it is 195 characters.
QString HtmlSkeletonText(QStringView lineBreak = u"\n");
