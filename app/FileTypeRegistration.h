#pragma once

#include <QString>

class Registry;

// Makes the program the handler of .txt files, as every start does: the
// program's icon is always written again; the rest of the association only
// when .txt belongs to some other file type. Any failure ends the
// registration quietly, at the point where it happened, and start-up goes on.
void RegisterTextFileType(Registry &registry, const QString &programPath);
