#pragma once

#include <cstddef>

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

} // namespace Utf8Sequence
