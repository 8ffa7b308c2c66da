#pragma once

#include <QIcon>
#include <QString>

// The toolbar's glyphs, drawn here so the program needs no icon theme:
// "new", "open", "save", "close", "print", "undo", "cut", "copy", "paste",
// "replace", "goto", "font", "datetime", "help". An unknown name gives a
// transparent icon.
QIcon toolbarIcon(const QString &name);
