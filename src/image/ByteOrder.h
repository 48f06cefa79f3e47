// Byte order: numbers loaded from and stored to bytes in a given order, and swaps. Everything is
// inline and works on any alignment; the callers check that the bytes are there.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace calyxa {

constexpr uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

constexpr uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

constexpr uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }

inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t LoadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

// Big-endian numbers of marker segments (JPEG, JPEG 2000).
inline uint16_t LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline uint32_t LoadBE32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Eight bytes as one big-endian number (the first byte the highest): one load and a swap.
inline uint64_t LoadBE64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = Swap64(v);
    return v;
}

inline void StoreLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Puts n 16-bit samples stored in the given order into host order, in place.
inline void SamplesToHostOrder16(uint16_t* p, size_t n, bool littleEndian)
{
    if (littleEndian == (std::endian::native == std::endian::little))
        return;
    for (size_t i = 0; i < n; ++i)
        p[i] = Swap16(p[i]);
}

} // namespace calyxa
