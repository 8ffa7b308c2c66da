#include "FreshMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Below this the block is likely reused memory, and a thread costs more
// than it saves.
constexpr std::size_t WorthIt = std::size_t(8) << 20;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

} // namespace

FreshMemory::FreshMemory(const void *start, std::size_t bytes)
{
    if (bytes < WorthIt)
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Whole pages inside the block only: the pages at its ends may be shared
    // with other allocations, which need no help.
    const std::uintptr_t first = (std::uintptr_t(start) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (std::uintptr_t(start) + bytes) & ~(page - 1);
    if (last <= first)
        return;
    m_thread = std::thread([first, last] {
        // An older kernel answers EINVAL; the first writes then fault as usual.
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
    });
}

FreshMemory::~FreshMemory()
{
    if (m_thread.joinable())
        m_thread.join();
}
