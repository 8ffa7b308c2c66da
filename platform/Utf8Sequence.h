#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The shape of well-formed UTF-8 sequences, shared by the file decoder and the
// search, which must agree on where a character starts and ends.
namespace Utf8Sequence {

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence a byte leads, or 0 when no valid sequence starts
// with it (continuation bytes, C0 and C1 which could only start overlong
// forms, F5..FF beyond U+10FFFF).
inline std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF5)
        return 4;
    return 0;
}

// The second byte carries the remaining range limits of the well-formed
// sequences: E0 and F0 exclude overlong forms, ED the surrogates, F4
// everything above U+10FFFF.
inline bool secondByteFits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return isContinuation(second);
    }
}

// How many of `length` bytes of well-formed UTF-8 start a character, that
// is, how many characters they hold. Eight bytes at a time: a continuation
// byte is one whose top bit is set and whose next bit is clear, and each
// byte of `lanes` counts them for its own place, up to 255 words before they
// are added up. (No popcount: without a processor option the compiler makes
// it a call per word.)
inline std::size_t characterStarts(const unsigned char *bytes, std::size_t length)
{
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    constexpr std::uint64_t evenBytes = 0x00FF00FF00FF00FFULL;
    const auto addUp = [](std::uint64_t lanes) {
        const std::uint64_t pairs = (lanes & evenBytes) + ((lanes >> 8) & evenBytes);
        return std::size_t((pairs * 0x0001000100010001ULL) >> 48);
    };
    std::size_t continuing = 0;
    std::size_t i = 0;
    while (length - i >= 8) {
        std::uint64_t lanes = 0;
        for (int words = 0; words < 255 && length - i >= 8; ++words, i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            lanes += (word & ~(word << 1) & highBits) >> 7;
        }
        continuing += addUp(lanes);
    }
    for (; i < length; ++i)
        continuing += isContinuation(bytes[i]);
    return length - continuing;
}

} // namespace Utf8Sequence
