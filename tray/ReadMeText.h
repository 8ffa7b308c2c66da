#pragma once

#include <QString>
#include <QStringList>

// The program's read-me as the ReadMe dialog shows it, one entry a line: a
// title line with name and version, a rights notice, a "Contents" heading
// underlined with "~", the seven questions numbered 1 to 7, then one section
// a question, in the same order (the question as heading, a line of "~" as
// long as the heading, the answer), and at the end eleven lines holding a
// single space. Lines are short enough for the dialog's memo in a 10-point
// fixed-pitch font, so the underlines stay under their headings.
QStringList readMeLines();

// The lines joined by line breaks, with none after the last one, so a text
// box shows exactly the lines above.
QString readMeText();
