#include "FontWarmUp.h"

#include <QFontDatabase>
#include <QStringList>

#include <system_error>

FontWarmUp::FontWarmUp()
{
    try {
        m_thread = std::thread([] { QFontDatabase::families(); });
    } catch (const std::system_error &) {
        // No thread to spare: the list is read when the first text needs it.
    }
}

FontWarmUp::~FontWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
