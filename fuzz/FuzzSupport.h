#pragma once

// What every fuzz target shares: a way to stop loudly when a property fails, and a reader that
// takes the fuzzer's bytes apart into the arguments of the function under test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A violated property is a crash as far as libFuzzer is concerned: it keeps the input as an
// artifact and reports the line, exactly as for a sanitizer report.
#define VN_FUZZ_CHECK(condition)                                                                   \
    ((condition) ? void(0) : vnFuzzFail(#condition, __FILE__, __LINE__))

[[noreturn]] inline void vnFuzzFail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// Reads the input front to back; a read past the end gives zeros and empty strings, so every
// input, however short, is a valid call.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_bytes(reinterpret_cast<const char *>(data), size)
    {
    }

    std::uint8_t byte()
    {
        if (m_pos >= m_bytes.size())
            return 0;
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }

    std::uint16_t u16()
    {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }

    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        return low | (std::uint32_t(u16()) << 16);
    }

    std::string_view bytes(std::size_t count)
    {
        count = std::min(count, m_bytes.size() - m_pos);
        const std::string_view part = m_bytes.substr(m_pos, count);
        m_pos += count;
        return part;
    }

    // A string of at most 255 bytes, its length in front.
    std::string_view shortString() { return bytes(byte()); }

    std::string_view rest() { return bytes(m_bytes.size() - m_pos); }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};
