#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The document as the text tools see it: its real lines, split at CR LF, LF
// or a lone CR (the breaks the editor itself recognises). A line break at the
// very end does not begin a further, empty line, so "a\n" is one line and the
// empty text has none. `endsWithLineBreak` tells whether that last break was
// there, so writing the lines back can keep it.
QStringList SplitIntoLines(QStringView text, bool *endsWithLineBreak = nullptr);

// The lines joined by `lineBreak`, with one more after the last line when
// `endWithLineBreak` is set and there is a last line.
QString JoinLines(const QStringList &lines, QStringView lineBreak, bool endWithLineBreak);
