// The first write to fresh memory, as opening a file does it to the text
// buffer: what each way of getting the pages costs on this machine. A buffer
// of BYTES is mapped and written whole in chunks of 1 MiB, as the loader
// copies a file in, with
//
//   small     pages of 4 KiB (a mapping the kernel is not asked to back with
//             huge pages)
//   huge      MADV_HUGEPAGE, as LargeAllocator marks an array of 4 MiB or more
//   populate  pages of 4 KiB made ready by a second thread with
//             MADV_POPULATE_WRITE ahead of the writer
//   hugepop   MADV_HUGEPAGE, made ready ahead of the writer in the same way
//   choose    MADV_HUGEPAGE on as much of the buffer as the free blocks of
//             2 MiB in /proc/buddyinfo cover (keeping a reserve), the rest in
//             pages of 4 KiB
//
// and, as the reference, the same writes again into the buffer once its pages
// are there. Each is measured "cold" (the kernel's free memory first filled
// with page cache, so that no free 2 MiB block is left and huge pages have to
// be made by reclaim and compaction, as on a machine that has run a while) and
// "warm" (right after another mapping of the same size gave its huge pages
// back).
//
//   vn_bench_firsttouch BYTES FILL_FILE [RUNS]
//
// FILL_FILE is a scratch file (on disk, not tmpfs) written to fill the free
// memory with page cache for the cold runs and removed afterwards.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr size_t HugePage = 2 * 1024 * 1024;
constexpr size_t Chunk = 1024 * 1024;
// Free 2 MiB blocks left to the rest of the system (64 MiB) by "choose".
constexpr long ReserveBlocks = 32;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long meminfo(const char *key)
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    long value = 0;
    std::string unit;
    while (in >> name >> value >> unit)
        if (name == key)
            return value;
    return -1;
}

// Free blocks of 2 MiB or more, in 2 MiB, from /proc/buddyinfo.
long freeHugeBlocks()
{
    std::ifstream in("/proc/buddyinfo");
    std::string word;
    long blocks = 0;
    while (in >> word) {
        if (word != "zone")
            continue;
        in >> word;
        for (int order = 0; order <= 10; ++order) {
            long count = 0;
            in >> count;
            if (order >= 9)
                blocks += count << (order - 9);
        }
    }
    return blocks;
}

char *mapAligned(size_t bytes)
{
    void *mapped =
        mmap(nullptr, bytes + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        std::exit(2);
    }
    char *start = static_cast<char *>(mapped);
    const size_t head = (HugePage - reinterpret_cast<uintptr_t>(start) % HugePage) % HugePage;
    if (head > 0)
        munmap(start, head);
    munmap(start + head + bytes, HugePage - head);
    return start + head;
}

struct Timing
{
    double first = 0; // map and first write
    double again = 0; // the same writes into pages already there
    long hugeKb = 0;  // AnonHugePages this mapping got
};

Timing touch(size_t bytes, const std::string &mode)
{
    static std::vector<char> source(Chunk, 'x');
    const long hugeBefore = meminfo("AnonHugePages:");
    Timing timing;
    const double start = now();
    char *buffer = mapAligned(bytes);
    if (mode == "huge" || mode == "hugepop") {
        madvise(buffer, bytes, MADV_HUGEPAGE);
    } else if (mode == "choose") {
        const size_t covered = size_t(std::max(0L, freeHugeBlocks() - ReserveBlocks)) * HugePage;
        const size_t marked = std::min(bytes, covered);
        if (marked > 0)
            madvise(buffer, marked, MADV_HUGEPAGE);
        if (marked < bytes)
            madvise(buffer + marked, bytes - marked, MADV_NOHUGEPAGE);
    } else {
        madvise(buffer, bytes, MADV_NOHUGEPAGE);
    }
    std::atomic<size_t> written{0};
    std::thread populate;
    if (mode == "populate" || mode == "hugepop") {
        populate = std::thread([&] {
            // Keep ahead of the writer; where it is already, there is
            // nothing left to do for that part.
            constexpr size_t Step = 8 * 1024 * 1024;
            for (size_t at = 0; at < bytes; at += Step) {
                const size_t from = std::max(at, written.load(std::memory_order_relaxed));
                const size_t end = std::min(bytes, at + Step);
                if (from < end) {
                    const size_t aligned = from / 4096 * 4096;
                    madvise(buffer + aligned, end - aligned, MADV_POPULATE_WRITE);
                }
            }
        });
    }
    for (size_t at = 0; at < bytes; at += Chunk) {
        std::memcpy(buffer + at, source.data(), std::min(Chunk, bytes - at));
        written.store(at + Chunk, std::memory_order_relaxed);
    }
    timing.first = now() - start;
    if (populate.joinable())
        populate.join();
    timing.hugeKb = meminfo("AnonHugePages:") - hugeBefore;
    const double again = now();
    for (size_t at = 0; at < bytes; at += Chunk)
        std::memcpy(buffer + at, source.data(), std::min(Chunk, bytes - at));
    timing.again = now() - again;
    munmap(buffer, bytes);
    return timing;
}

// Fills the free memory with page cache: no free 2 MiB block is left.
void fillFreeMemory(const std::string &path)
{
    const long freeKb = meminfo("MemFree:");
    const size_t bytes = size_t(freeKb + 512 * 1024) * 1024;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::vector<char> block(Chunk, 'f');
    for (size_t at = 0; at < bytes; at += Chunk)
        if (::write(fd, block.data(), Chunk) != ssize_t(Chunk))
            break;
    ::close(fd);
}

// Gives the system huge pages back, as another process ending would.
void freeHugePages(size_t bytes)
{
    char *buffer = mapAligned(bytes);
    madvise(buffer, bytes, MADV_HUGEPAGE);
    for (size_t at = 0; at < bytes; at += 4096)
        buffer[at] = 1;
    munmap(buffer, bytes);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BYTES FILL_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const size_t bytes = std::strtoull(argv[1], nullptr, 10) / HugePage * HugePage;
    const std::string fill = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("%-6s %-9s %9s %9s %8s %10s %10s\n", "state", "mode", "first_s", "again_s",
                "s_per_GiB", "huge_MiB", "free_2MiB");
    const double gib = double(bytes) / (1024.0 * 1024 * 1024);
    for (int run = 0; run < runs; ++run) {
        for (const char *mode : {"small", "huge", "populate", "hugepop", "choose"}) {
            for (const char *state : {"cold", "warm"}) {
                if (std::string(state) == "cold")
                    fillFreeMemory(fill);
                else
                    freeHugePages(bytes);
                const long blocks = freeHugeBlocks();
                const Timing timing = touch(bytes, mode);
                if (std::string(state) == "cold")
                    ::unlink(fill.c_str());
                std::printf("%-6s %-9s %9.3f %9.3f %8.3f %10ld %10ld\n", state, mode, timing.first,
                            timing.again, timing.first / gib, timing.hugeKb / 1024, blocks);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
