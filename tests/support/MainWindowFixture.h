#pragma once

#include "FakeUiServices.h"

#include <memory>

class TfrmMain;

namespace vntest {

// The main window as the program shows it at start-up, with no settings file
// and every dialog answered by a scripted fake.
void startMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window);
// Closes the window; every dialog it asked for must have had an answer.
void finishMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window);

} // namespace vntest
