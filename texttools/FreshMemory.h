#pragma once

#include <cstddef>
#include <thread>

// Makes the system map a large, newly allocated block while the caller
// goes on filling it. A block of tens of megabytes comes straight from the
// system, one page fault per page at the first write, and those faults would
// otherwise cost about as much as the work that fills it; a thread beside
// the work takes them in one call instead, on huge pages where the block is
// surely a mapping of its own. The contents are never touched.
// Where the system cannot do that, nothing happens. Waits in the destructor.
class FreshMemory
{
public:
    FreshMemory(const void *start, std::size_t bytes);
    ~FreshMemory();
    FreshMemory(const FreshMemory &) = delete;
    FreshMemory &operator=(const FreshMemory &) = delete;

private:
    std::thread m_thread;
};
