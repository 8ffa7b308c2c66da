#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The document as the text tools see it: its real lines, split at CR LF, LF
// or a lone CR (the breaks the editor itself recognises). A line break at the
// very end does not begin a further, empty line, so "a\n" is one line and the
// empty text has none. `endsWithLineBreak` tells whether that last break was
// there, so writing the lines back can keep it. `lineBreaks`, when given,
// receives the break that ends each line ("\r\n", "\n" or "\r"; empty for a
// last line without one), so a file of mixed breaks can keep every one.
QStringList splitIntoLines(QStringView text, bool *endsWithLineBreak = nullptr,
                           QStringList *lineBreaks = nullptr);

// The lines joined by `lineBreak`, with one more after the last line when
// `endWithLineBreak` is set and there is a last line.
QString joinLines(const QStringList &lines, QStringView lineBreak, bool endWithLineBreak);

// The lines a tool made, joined so that each keeps the break of the line it
// came from: `origins` holds for each of `lines` the index of its source line
// in `lineBreaks` (as splitIntoLines gave them), or -1 for a line the tool
// added. Added lines, and a source line that had no break because it was
// last, take `lineBreak`, the document's own style. The last line ends with a
// break only when `endWithLineBreak` is set.
QString joinLinesKeepingBreaks(const QStringList &lines, const QList<qsizetype> &origins,
                               const QStringList &lineBreaks, QStringView lineBreak,
                               bool endWithLineBreak);
