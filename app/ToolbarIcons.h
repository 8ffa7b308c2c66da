#pragma once

#include <QIcon>
#include <QString>

// The toolbar's glyphs, drawn here so the program needs no icon theme:
// "new", "open", "save", "close", "undo", "cut", "copy", "paste",
// "replace", "goto", "font". An unknown name gives an empty icon.
QIcon toolbarIcon(const QString &name);
