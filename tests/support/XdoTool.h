#pragma once

#include <QString>
#include <QStringList>

namespace vntest {

// Why the tests that type through a real X server cannot run here (not under
// X, or xdotool missing); empty when they can.
QString keyboardUnavailable();

// How the test waits for xdotool: running its event loop, so keys sent to one
// of its own windows are taken in as they arrive; or blocked, so a window of
// its own cannot take the focus meanwhile from the program being typed into.
enum class XdotoolWait { EventLoop, Blocked };

// Runs xdotool with `arguments` and waits up to a minute for it. Its output,
// trimmed, goes to `output`. False (with a warning saying why) when xdotool
// did not finish or failed.
bool runXdotool(const QStringList &arguments, XdotoolWait wait, QString *output = nullptr);

} // namespace vntest
