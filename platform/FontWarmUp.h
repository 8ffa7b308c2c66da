#pragma once

#include <thread>

// Reading the system's list of fonts is the longest single step of start-up
// (several milliseconds with a usual set of fonts), and nothing can be drawn
// or measured before it is done. While one of these lives, the list is read
// on a thread of its own, so the main window is built meanwhile and its first
// text waits only for what is left. Qt's font database is safe to use from
// any thread and reads the list once, whichever thread asks first.
//
// Made after the application object and destroyed before it.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

private:
    std::thread m_thread;
};
