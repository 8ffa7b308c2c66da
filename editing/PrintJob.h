#pragma once

#include <QString>

class QColor;
class QFont;
class QPrinter;

struct PrintResult
{
    // Empty when the job went through; otherwise why it failed, in words
    // for the user.
    QString error;
    // The printing system's own words for a job it refused or could not
    // take, for standard error; empty otherwise.
    QString reason;
    // The pages handed to the printer, copies included.
    int pages = 0;
    bool ok() const { return error.isEmpty(); }
};

// Prints `text` as one job on `printer`, in `font` and `color` on the white
// paper. Every line of the text (ended by CR LF, LF or CR; a break at the
// very end closes the last line) starts a new printed line and is wrapped at
// the width of the printable area, between words where it can and inside a
// word longer than a whole line. Pages are filled from the top of their
// printable area one after the other; there is no header, footer or page
// number, and an empty text gives one blank page. Copies the printing system
// cannot make itself are printed here, collated or not as the printer says.
// A print queue that is stopped gets no job; one that refuses the job (or
// fails to take it) is reported in the printing system's own words.
PrintResult printText(QPrinter &printer, const QString &text, const QFont &font,
                      const QColor &color);
