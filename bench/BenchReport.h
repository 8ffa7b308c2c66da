#pragma once

// What every benchmark child shares: one clock that all processes of the run
// agree on, the peak memory of the process, and the line protocol the driver
// reads ("key=value", one a line on standard output).

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace vnbench {

// CLOCK_MONOTONIC is the same clock in every process of the machine, so a
// child's timestamp can be set against the moment the driver started it.
inline std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The largest resident set this process has had so far, in KiB.
// CPU time of the whole process (every thread) so far.
inline std::int64_t processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline long peakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline void report(const char *key, std::int64_t value)
{
    std::printf("%s=%lld\n", key, static_cast<long long>(value));
    std::fflush(stdout);
}

inline void report(const char *key, const char *value)
{
    std::printf("%s=%s\n", key, value);
    std::fflush(stdout);
}

} // namespace vnbench
