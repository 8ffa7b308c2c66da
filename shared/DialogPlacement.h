#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where every dialog opens: centred on the main window, outer frames
// included. The halves are integer divisions rounding toward zero, so the
// same frames always give the same place.
QPoint CenterOverMainForm(const QRect &mainFrame, const QSize &dialogFrameSize);

// Moves `dialog` (a top-level window) so that its frame is centred on
// `mainWindow`'s frame. A hidden main window still reports the place it had
// when it was last on screen, so a dialog opened meanwhile comes up there.
void CenterOverMainForm(QWidget *dialog, QWidget *mainWindow);

// The dialogs are laid out at fixed pixel positions for an 11-pixel-high
// dialog font; the desktop's own font family at that height keeps their
// captions inside their controls.
void useDialogFont(QWidget *dialog);
