#include "FontWarmUp.h"

#include <QFontDatabase>
#include <QStringList>

#include <pthread.h>
#include <sched.h>

#include <system_error>

FontWarmUp::FontWarmUp()
{
    cpu_set_t everywhere;
    const bool placed = sched_getaffinity(0, sizeof everywhere, &everywhere) == 0;
    try {
        m_thread = std::thread([placed, everywhere] {
            if (placed)
                pthread_setaffinity_np(pthread_self(), sizeof everywhere, &everywhere);
            QFontDatabase::families();
        });
    } catch (const std::system_error &) {
        // No thread to spare: the list is read when the first text needs it.
        return;
    }
    // A new thread is queued on the processor of the thread that made it,
    // and often waits there for milliseconds while that one goes on building
    // the window: it is sent to another processor at once. Once running it
    // takes back every processor (unless this comes after that; the thread
    // only reads the list and ends).
    cpu_set_t elsewhere = everywhere;
    const int here = sched_getcpu();
    if (placed && here >= 0 && CPU_ISSET(here, &elsewhere)) {
        CPU_CLR(here, &elsewhere);
        if (CPU_COUNT(&elsewhere) > 0)
            pthread_setaffinity_np(m_thread.native_handle(), sizeof elsewhere, &elsewhere);
    }
}

FontWarmUp::~FontWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
