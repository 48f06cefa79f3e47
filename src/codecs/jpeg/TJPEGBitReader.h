// The entropy-coded data of a JPEG scan, bit by bit (most significant bit first, T.81 F.2.2.5), over
// data whose byte stuffing is already removed (UnstuffScan): the lossless and the 12-bit decoders
// share it. The valid bits are the top Count bits of Acc; the bits below them may hold the start
// of the byte at Pos, which the next refill ORs in again unchanged. Bits past End read as 0.
#pragma once

#include "ByteOrder.h"

#include <cstddef>
#include <cstdint>

namespace calyxa {

struct TJPEGBitReader {
    const uint8_t* Data = nullptr;
    size_t End = 0;
    size_t Pos = 0; // bytes taken into Acc so far (may pass End: the zeros past it)
    uint64_t Acc = 0;
    unsigned Count = 0;
    size_t Begin = 0;

    void Start(const uint8_t* data, size_t begin, size_t end)
    {
        Data = data;
        Begin = Pos = begin;
        End = end;
        Acc = 0;
        Count = 0;
    }
    // Goes on from byte pos with no bits held (after a restart marker).
    void Restart(size_t pos)
    {
        Pos = pos;
        Acc = 0;
        Count = 0;
    }
    // Afterwards at least 56 bits are valid. The slow path is a call of its own: the lossless
    // decoder's loops keep the reader in locals and spill them only there.
    void Refill()
    {
        if (Pos + 8 <= End) [[likely]]
            FastRefill();
        else
            SlowRefill();
    }
    // Afterwards at least 32 bits are valid (a code of up to 16 bits and up to 15 bits after it),
    // all inline: the 12-bit decoder holds a copy of the reader in registers over a block, and a
    // call that took its address would keep it in memory.
    void Need32()
    {
        if (Count >= 32)
            return;
        if (Pos + 8 <= End) [[likely]]
            FastRefill();
        else
            RefillByBytes();
    }
    [[gnu::noinline]] void SlowRefill() { RefillByBytes(); }

    void Drop(unsigned n)
    {
        Acc <<= n;
        Count -= n;
    }
    // Index of the byte that holds the next unread bit.
    size_t CurrentByte() const { return (Pos * 8 - Count) / 8; }
    // Bits past End were used: the data ended before the decode did.
    bool Overran() const { return (Pos - Begin) * 8 - Count > (End - Begin) * 8; }

    void FastRefill()
    {
        Acc |= LoadBE64(Data + Pos) >> Count;
        Pos += (63 - Count) >> 3;
        Count |= 56;
    }
    void RefillByBytes()
    {
        while (Count <= 56) {
            const uint64_t b = Pos < End ? Data[Pos] : 0;
            Acc |= b << (56 - Count);
            ++Pos;
            Count += 8;
        }
    }
};

// T.81 F.2.2.1 EXTEND without a branch (a difference's sign is not predictable): the s bits v
// (s = 0..16) below 2^(s-1) stand for v - 2^s + 1.
inline int32_t JPEGExtend(int32_t v, unsigned s)
{
    const int32_t half = (1 << s) >> 1;
    const int32_t below = (v - half) >> 31; // all ones when v < half
    return v - (below & ((1 << s) - 1));
}

} // namespace calyxa
