#pragma once

#include <QIcon>
#include <QString>

class TImageList;

// The program's own pictures, drawn as SVG and compiled in as the resources
// ":/vellumnote.svg" and ":/padlock.svg".
namespace ProgramPictures {

// Positions in the main window's image list: the tray shows 0 normally and 1
// while the program is locked.
enum Index { Program = 0, Padlock = 1 };

// The picture rendered at the usual icon sizes; an empty icon when the
// resource is missing or is no valid SVG.
QIcon load(const QString &resource);
QIcon programIcon();
QIcon padlockIcon();

// Appends the pictures in the order of Index.
void addTo(TImageList &list);

} // namespace ProgramPictures
