#pragma once

#include "FakeUiServices.h"

#include <memory>

class InstanceLock;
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

} // namespace vntest
