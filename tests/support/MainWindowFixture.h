#pragma once

#include "FakeUiServices.h"

#include <memory>

class InstanceLock;
class QAction;
class QMenu;
class QObject;
class TfrmMain;

namespace vntest {

// The main window as the program shows it at start-up, with no settings file
// and every dialog answered by a scripted fake.
void startMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window);
// The first running copy, as the program starts it: holds the instance lock,
// shows its window and listens for the open requests of second copies.
void startFirstCopy(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<InstanceLock> &lock,
                    std::unique_ptr<TfrmMain> &window);
// Closes the window; every dialog it asked for must have had an answer.
void finishMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window);

// The window's one action or menu of that object name, as its menus are
// found by name from outside; ends the test run when there is none or more
// than one.
QAction *actionNamed(const QObject &window, const char *name);
QMenu *menuNamed(const QObject &window, const char *name);

} // namespace vntest
