#include "LocaleText.h"

bool sameText(const QString &a, const QString &b)
{
    // Unicode case folding, one character for one: "É" matches "é", but "ß"
    // does not match "SS", since on this system those can name two files.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
