#pragma once

#include <QString>

// Texts the user sees as equal when letter case is ignored ("/tmp/A.TXT" and
// "/tmp/a.txt"). Used for paths, which the program compares exactly as
// stored, without any normalisation.
bool sameText(const QString &a, const QString &b);
