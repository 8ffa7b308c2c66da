#include "FreshMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Below this the block is likely reused memory, and a thread costs more
// than it saves.
constexpr std::size_t WorthIt = std::size_t(8) << 20;

// Above this the C library maps every block on its own (its largest
// threshold for that on 64-bit systems), and gives it back to the system
// when it is freed: there huge pages take a fraction of the faults, and the
// block is unmapped in a fraction of the time.
constexpr std::size_t OwnMapping = std::size_t(32) << 20;
constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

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
    if (bytes > OwnMapping) {
        // Only whole huge pages: the rest of the mapping keeps small ones.
        const std::uintptr_t hugeFirst = (first + HugePage - 1) & ~(HugePage - 1);
        const std::uintptr_t hugeLast = last & ~(HugePage - 1);
        if (hugeLast > hugeFirst)
            madvise(reinterpret_cast<void *>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
    }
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
