#include "ExtendedJPEG.h"

#include "ByteOrder.h"
#include "JPEGUnstuffing.h"
#include "TJPEGBitReader.h"
#include "TJPEGHuffmanCode.h"
#include "TScratchBlock.h"
#include "TRowBudget.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace calyxa {

namespace {

constexpr int kPrecision = 12;
constexpr int kMaxSample = (1 << kPrecision) - 1;
constexpr int kCentre = 1 << (kPrecision - 1);
constexpr int kMaxComponents = 3;
constexpr unsigned kLookBits = 11;

// Zig-zag position -> natural (row-major) position of a coefficient. A run past the block's end
// reaches position 78 at most; positions 64 on go to a spare slot after the block (kBlockSlots),
// so that the decoding loop needs no test of its own for it.
constexpr int kZigZagSlots = 80;
constexpr int kBlockSlots = 65;
constexpr std::array<uint8_t, kZigZagSlots> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
};

// A Huffman table of a DHT segment with a lookup of the next kLookBits bits for the short codes;
// longer ones are found by the code itself (TJPEGHuffmanCode::FindLong).
struct HuffTable {
    bool Defined = false;
    TJPEGHuffmanCode Code;
    std::array<uint16_t, 1u << kLookBits> Look{}; // length << 8 | symbol; 0 for a longer code
    // AC tables: for the next kLookBits bits, the whole coefficient when its code and the bits
    // after it fit in them: value << 16 | kFull | run << 5 | bits consumed; 0 otherwise.
    std::array<int32_t, 1u << kLookBits> Coef{};
};

constexpr int32_t kFull = 1 << 9;

// Builds a table from its 16 counts and its symbols. False when the codes overflow their lengths
// (more codes of a length than the codes left for it), or a DC table holds a category above 15.
bool BuildTable(const uint8_t* counts, const uint8_t* symbols, bool dc, HuffTable& t)
{
    t = HuffTable{};
    t.Code.Assign(counts, symbols);
    if (t.Code.Overflows())
        return false;
    for (int i = 0; dc && i < t.Code.Size(); ++i)
        if (t.Code.Symbol(i) > 15)
            return false;
    t.Code.ForEachShortCode(kLookBits, [&](uint32_t first, uint32_t count, unsigned length, uint8_t symbol) {
        std::fill_n(t.Look.begin() + first, count, static_cast<uint16_t>(length << 8 | symbol));
    });
    if (!dc) {
        for (uint32_t bits = 0; bits < t.Coef.size(); ++bits) {
            const uint32_t e = t.Look[bits];
            const uint32_t length = e >> 8, rs = e & 0xFF, size = rs & 15;
            if (e == 0 || size == 0 || length + size > kLookBits)
                continue;
            const auto v = static_cast<int32_t>((bits >> (kLookBits - length - size)) & ((1u << size) - 1));
            const int32_t value = JPEGExtend(v, size);
            t.Coef[bits] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | kFull
                | static_cast<int32_t>((rs >> 4) << 5 | (length + size));
        }
    }
    t.Defined = true;
    return true;
}

// The bit reader over one restart interval of compacted entropy-coded data, with the T.81 EXTEND
// of n bits (1..16).
struct BitReader : TJPEGBitReader {
    int32_t Extended(unsigned n)
    {
        const auto v = static_cast<int32_t>(Acc >> (64 - n));
        Drop(n);
        return JPEGExtend(v, n);
    }
};

// A code that the lookup does not resolve: longer than kLookBits bits, or no code at all (then
// bad is set and the symbol is 0 after 16 bits, as libjpeg does). acc holds the next bits at its
// top. Returns length << 8 | symbol.
[[gnu::noinline]] uint32_t SlowSymbol(uint64_t acc, const HuffTable& t, bool& bad)
{
    const uint32_t e = t.Code.FindLong(static_cast<uint32_t>(acc >> 48), kLookBits + 1);
    if (e != 0)
        return e;
    bad = true;
    return 16u << 8;
}

inline int DecodeSymbol(BitReader& br, const HuffTable& t, bool& bad)
{
    uint32_t e = t.Look[br.Acc >> (64 - kLookBits)];
    if (e == 0) [[unlikely]]
        e = SlowSymbol(br.Acc, t, bad);
    br.Drop(e >> 8);
    return static_cast<int>(e & 0xFF);
}

// The accurate integer inverse DCT of the IJG (Loeffler, Ligtenberg and Moschytz, 12 multiplies
// and 32 adds a 1-D pass) at the scaling libjpeg uses for 12-bit samples: 13 fractional bits in
// the constants and one extra bit of precision between the passes. The arithmetic is 64-bit so
// that no coefficient a stream can hold overflows it.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 1;
constexpr int64_t F0_298631336 = 2446, F0_390180644 = 3196, F0_541196100 = 4433, F0_765366865 = 6270,
                  F0_899976223 = 7373, F1_175875602 = 9633, F1_501321110 = 12299, F1_847759065 = 15137,
                  F1_961570560 = 16069, F2_053119869 = 16819, F2_562915447 = 20995, F3_072711026 = 25172;

inline int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// The output of the transform, centred on 0, to a sample: libjpeg's range limit, which clamps
// values within +-8192 of the centre range and wraps what lies beyond (only garbage gets there).
inline uint16_t Limit(int64_t x)
{
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(x) << 18) >> 18;
    return static_cast<uint16_t>(std::clamp(s + kCentre, 0, kMaxSample));
}

// One 1-D pass over eight values in[0], in[step], ... (T = int32_t or int64_t), giving the eight
// outputs before descaling.
template <typename T>
inline void Idct1D(const T* in, int step, int64_t out[8])
{
    int64_t z2 = in[2 * step], z3 = in[6 * step];
    int64_t z1 = (z2 + z3) * F0_541196100;
    int64_t tmp2 = z1 + z3 * -F1_847759065;
    int64_t tmp3 = z1 + z2 * F0_765366865;
    z2 = in[0];
    z3 = in[4 * step];
    int64_t tmp0 = (z2 + z3) * (int64_t{1} << kConstBits);
    int64_t tmp1 = (z2 - z3) * (int64_t{1} << kConstBits);
    const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    tmp0 = in[7 * step];
    tmp1 = in[5 * step];
    tmp2 = in[3 * step];
    tmp3 = in[1 * step];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    const int64_t z5 = (z3 + z4) * F1_175875602;
    tmp0 *= F0_298631336;
    tmp1 *= F2_053119869;
    tmp2 *= F3_072711026;
    tmp3 *= F1_501321110;
    z1 *= -F0_899976223;
    z2 *= -F2_562915447;
    z3 *= -F1_961570560;
    z4 *= -F0_390180644;
    z3 += z5;
    z4 += z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    out[0] = tmp10 + tmp3;
    out[7] = tmp10 - tmp3;
    out[1] = tmp11 + tmp2;
    out[6] = tmp11 - tmp2;
    out[2] = tmp12 + tmp1;
    out[5] = tmp12 - tmp1;
    out[3] = tmp13 + tmp0;
    out[4] = tmp13 - tmp0;
}

// Dequantised coefficients in natural order -> 8 x 8 samples at out (rows `stride` apart).
void InverseDCT(const int32_t* in, uint16_t* out, size_t stride)
{
    int64_t ws[64];
    for (int c = 0; c < 8; ++c) {
        const int32_t* col = in + c;
        if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
            const int64_t dc = int64_t{col[0]} * (1 << kPass1Bits);
            for (int r = 0; r < 8; ++r)
                ws[8 * r + c] = dc;
            continue;
        }
        int64_t o[8];
        Idct1D(col, 8, o);
        for (int r = 0; r < 8; ++r)
            ws[8 * r + c] = Descale(o[r], kConstBits - kPass1Bits);
    }
    for (int r = 0; r < 8; ++r) {
        const int64_t* w = ws + 8 * r;
        uint16_t* row = out + stride * static_cast<size_t>(r);
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            std::fill_n(row, 8, Limit(Descale(w[0], kPass1Bits + 3)));
            continue;
        }
        int64_t o[8];
        Idct1D(w, 1, o);
        for (int x = 0; x < 8; ++x)
            row[x] = Limit(Descale(o[x], kConstBits + kPass1Bits + 3));
    }
}

struct Component {
    int Id = 0;
    int H = 1, V = 1;                // sampling factors
    int Tq = 0;                      // quantisation table
    int Td = 0, Ta = 0;              // Huffman tables of the current scan
    int32_t Pred = 0;                // DC prediction
    size_t BlocksX = 0, BlocksY = 0; // blocks of the plane (whole MCUs)
    size_t Width = 0, Height = 0;    // samples of the component (T.81 A.1.1)
    uint16_t* Plane = nullptr;       // BlocksY * 8 rows of BlocksX * 8 samples
    // Instead of a plane (a frame of one component): the caller's image of Width x Height samples.
    uint16_t* Image = nullptr;
    bool Decoded = false;
};

struct Tables {
    std::array<HuffTable, 4> Dc;
    std::array<HuffTable, 4> Ac;
    std::array<std::array<int32_t, kZigZagSlots>, 4> Quant{}; // zig-zag order, 0 past the 64th
    std::array<bool, 4> QuantDefined{};
};

// Decodes one block's coefficients, dequantised into blk (natural order, zero on entry). Returns
// whether any AC coefficient was coded. bad is set for an invalid code or a run past the block's end.
inline bool DecodeCoefficients(BitReader& reader, Component& c, const Tables& t, int32_t* blk, bool& bad)
{
    // The reader's state in locals, so that it stays in registers over the block.
    BitReader br = reader;
    const HuffTable& dc = t.Dc[c.Td];
    const HuffTable& ac = t.Ac[c.Ta];
    const int32_t* q = t.Quant[c.Tq].data();
    br.Need32();
    const int s = DecodeSymbol(br, dc, bad);
    if (s != 0)
        c.Pred = static_cast<int32_t>(static_cast<uint32_t>(c.Pred) + static_cast<uint32_t>(br.Extended(s)));
    // The prediction may wander anywhere in damaged data: its product is held within what any
    // 12-bit image needs. An AC coefficient (below 2^15) times its quantiser (below 2^16) fits in
    // 32 bits, and the transform's 64-bit arithmetic takes any 32-bit input.
    constexpr int64_t kCoefLimit = int64_t{1} << 20;
    blk[0] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{c.Pred} * q[0], -kCoefLimit, kCoefLimit));
    int k = 1;
    while (k < 64) {
        br.Need32();
        const int32_t e = ac.Coef[br.Acc >> (64 - kLookBits)];
        if (e & kFull) {
            k += (e >> 5) & 15;
            br.Drop(static_cast<unsigned>(e & 31));
            blk[kNatural[k]] = (e >> 16) * q[k];
            ++k;
            continue;
        }
        const int rs = DecodeSymbol(br, ac, bad);
        const int r = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (r != 15)
                break; // end of block
            k += 16;
            continue;
        }
        k += r;
        const int32_t v = br.Extended(static_cast<unsigned>(size));
        blk[kNatural[k]] = v * q[k];
        ++k;
    }
    // A run past the block's end (its coefficient went to the spare slot).
    if (k > 64)
        bad = true;
    reader = br;
    // Whether anything after the DC was coded (a run of zeros alone transforms like a DC-only block).
    return k > 1;
}

// Where the 8 x 8 samples of a block go: Out with rows Stride apart; of a block on the image's right or
// bottom edge only the W x H samples within the image.
struct BlockTarget {
    uint16_t* Out = nullptr;
    size_t Stride = 0;
    uint8_t W = 8, H = 8;
};

// Into the component's plane, or straight into the image for a frame of one component.
BlockTarget TargetOf(const Component& c, size_t bx, size_t by)
{
    BlockTarget t;
    if (!c.Image) {
        t.Stride = c.BlocksX * 8;
        t.Out = c.Plane + by * 8 * t.Stride + bx * 8;
        return t;
    }
    t.Stride = c.Width;
    if (bx * 8 >= c.Width || by * 8 >= c.Height) { // outside the image: nothing to keep
        t.W = t.H = 0;
        return t;
    }
    t.Out = c.Image + by * 8 * t.Stride + bx * 8;
    t.W = static_cast<uint8_t>(std::min<size_t>(8, c.Width - bx * 8));
    t.H = static_cast<uint8_t>(std::min<size_t>(8, c.Height - by * 8));
    return t;
}

// The inverse transform of a decoded block into its target; leaves blk zero.
void TransformBlock(int32_t* blk, bool ac, const BlockTarget& t)
{
    uint16_t edge[64];
    const bool whole = t.W == 8 && t.H == 8;
    uint16_t* out = whole ? t.Out : edge;
    const size_t stride = whole ? t.Stride : 8;
    if (!ac) {
        const uint16_t v = Limit(Descale(int64_t{blk[0]} * (1 << kPass1Bits), kPass1Bits + 3));
        for (int y = 0; y < 8; ++y)
            std::fill_n(out + stride * static_cast<size_t>(y), 8, v);
        blk[0] = 0;
    } else {
        InverseDCT(blk, out, stride);
        std::memset(blk, 0, 64 * sizeof(int32_t));
    }
    if (!whole)
        for (size_t y = 0; y < t.H; ++y)
            std::memcpy(t.Out + y * t.Stride, edge + 8 * y, size_t{t.W} * sizeof(uint16_t));
}

// The decoded blocks of a scan on their way to the inverse transform. For a large image a second
// thread transforms them while this one decodes the next ones (a ring of kRing blocks between the
// two; when the ring is full this thread transforms the block itself); otherwise each block is
// transformed as soon as it is decoded.
class TransformQueue {
public:
    struct Slot {
        alignas(64) int32_t Blk[kBlockSlots] = {};
        BlockTarget Target;
        bool Ac = false;
    };

    // threaded: the image is large enough for a second thread, which the row budget shared by
    // every decoder and mapping of the process must grant (else one thread does it all).
    explicit TransformQueue(bool threaded)
    {
        if (!threaded || TRowBudget::Shared().Take(1) == 0)
            return;
        fBudgeted = true;
        try {
            fRing = std::make_unique<Slot[]>(kRing);
            fWorker = std::thread([this] { Work(); });
        } catch (...) { // no thread or no memory for the ring: one thread does it all
            fRing.reset();
            GiveBack();
        }
    }
    ~TransformQueue() { Finish(); }
    TransformQueue(const TransformQueue&) = delete;
    TransformQueue& operator=(const TransformQueue&) = delete;

    // The slot for the next block; its Blk is zero.
    Slot& Next()
    {
        if (!fRing)
            return fSingle;
        if (fProduced - fSeenConsumed >= kRing) {
            Publish(); // the worker must see every block that is waiting for it
            fSeenConsumed = fConsumed.load(std::memory_order_acquire);
            if (fProduced - fSeenConsumed >= kRing) {
                // The worker is behind (the transform costs more than the decode): this thread
                // transforms the block itself rather than wait for room, and both stay busy.
                fInline = true;
                return fSingle;
            }
        }
        return fRing[fProduced % kRing];
    }

    // The slot of Next is filled.
    void Push()
    {
        if (!fRing || fInline) {
            fInline = false;
            TransformBlock(fSingle.Blk, fSingle.Ac, fSingle.Target);
            return;
        }
        if (++fProduced % kBatch == 0)
            Publish();
    }

    // All blocks pushed: waits until they are transformed.
    void Finish()
    {
        if (!fWorker.joinable())
            return;
        fPublished.store(fProduced | kEnded, std::memory_order_release);
        fPublished.notify_one();
        fWorker.join();
        GiveBack();
    }

private:
    static constexpr uint64_t kRing = 2048;
    static constexpr uint64_t kBatch = 32;
    static constexpr uint64_t kEnded = uint64_t{1} << 63;

    // The thread taken from the row budget goes back to it.
    void GiveBack()
    {
        if (fBudgeted)
            TRowBudget::Shared().Give(1);
        fBudgeted = false;
    }

    void Publish()
    {
        if (fProduced == fLastPublished)
            return; // nothing new: no wake-up
        fLastPublished = fProduced;
        fPublished.store(fProduced, std::memory_order_release);
        fPublished.notify_one();
    }

    void Work()
    {
        uint64_t done = 0;
        for (;;) {
            const uint64_t published = fPublished.load(std::memory_order_acquire);
            const uint64_t available = published & ~kEnded;
            while (done < available) {
                Slot& s = fRing[done % kRing];
                TransformBlock(s.Blk, s.Ac, s.Target);
                if (++done % kBatch == 0)
                    fConsumed.store(done, std::memory_order_release);
            }
            fConsumed.store(done, std::memory_order_release);
            if (published & kEnded)
                return;
            fPublished.wait(published, std::memory_order_acquire);
        }
    }

    Slot fSingle;
    bool fInline = false;   // the block in fSingle is this thread's to transform
    bool fBudgeted = false; // a thread of the row budget is taken
    std::unique_ptr<Slot[]> fRing;
    std::thread fWorker;
    uint64_t fProduced = 0;              // blocks pushed (this thread only)
    uint64_t fSeenConsumed = 0;          // the worker's count as last read
    uint64_t fLastPublished = 0;         // fProduced as last published (this thread only)
    std::atomic<uint64_t> fPublished{0}; // blocks the worker may take; kEnded when no more follow
    std::atomic<uint64_t> fConsumed{0};  // blocks transformed
};

struct Frame {
    bool Seen = false;
    uint32_t P = 0, Y = 0, X = 0, Nf = 0;
    std::array<Component, kMaxComponents> Comp;
    int Hmax = 1, Vmax = 1;
    size_t McusX = 0, McusY = 0;
    std::vector<uint16_t> Planes;
};

// Decodes the MCUs of one scan of the components scan[0..ns).
void DecodeScan(Frame& f, const Tables& t, Component* const* scan, int ns, uint32_t ri, const uint8_t* data,
                size_t begin, size_t end, const std::vector<size_t>& restarts, bool& bad, bool& cutShort)
{
    const bool interleaved = ns > 1;
    // A lone component's MCU is one block, over the blocks its samples need (T.81 A.2.2).
    const size_t across = interleaved ? f.McusX : (scan[0]->Width + 7) / 8;
    const size_t down = interleaved ? f.McusY : (scan[0]->Height + 7) / 8;
    const size_t total = across * down;
    const size_t interval = ri != 0 ? ri : total;
    // A second thread pays off from a quarter megapixel on.
    size_t samples = 0;
    for (int k = 0; k < ns; ++k)
        samples += scan[k]->BlocksX * scan[k]->BlocksY * 64;
    TransformQueue queue(samples >= (size_t{1} << 18));
    BitReader br;
    auto decode = [&](Component& c, size_t bx, size_t by) {
        TransformQueue::Slot& slot = queue.Next();
        slot.Ac = DecodeCoefficients(br, c, t, slot.Blk, bad);
        slot.Target = TargetOf(c, bx, by);
        queue.Push();
    };
    size_t segment = 0;
    for (size_t first = 0; first < total; first += interval, ++segment) {
        // Interval k is the data between the k-th and the (k+1)-th restart marker of the scan; an
        // interval whose marker is missing has no data of its own.
        size_t segBegin = begin, segEnd = end;
        if (ri != 0) {
            if (segment > 0)
                segBegin = segment - 1 < restarts.size() ? restarts[segment - 1] : end;
            segEnd = segment < restarts.size() ? restarts[segment] : end;
        }
        br.Start(data, segBegin, segEnd);
        for (int k = 0; k < ns; ++k)
            scan[k]->Pred = 0;
        const size_t last = std::min(total, first + interval);
        for (size_t m = first; m < last; ++m) {
            const size_t mx = m % across, my = m / across;
            if (!interleaved) {
                decode(*scan[0], mx, my);
                continue;
            }
            for (int k = 0; k < ns; ++k) {
                Component& c = *scan[k];
                for (int v = 0; v < c.V; ++v)
                    for (int h = 0; h < c.H; ++h)
                        decode(c, mx * static_cast<size_t>(c.H) + static_cast<size_t>(h),
                               my * static_cast<size_t>(c.V) + static_cast<size_t>(v));
            }
        }
        if (br.Overran())
            cutShort = true;
    }
    queue.Finish();
}

// Row y of component c brought to full width (at least X samples into row), as libjpeg's default
// upsampling does: the triangle filter for 2:1 horizontally (h2v1) and 2:1 both ways (h2v2) when
// the component is wider than 2 samples, replication otherwise.
const uint16_t* UpsampledRow(const Frame& f, const Component& c, size_t y, uint16_t* row)
{
    const size_t hexp = static_cast<size_t>(f.Hmax / c.H), vexp = static_cast<size_t>(f.Vmax / c.V);
    const size_t stride = c.BlocksX * 8;
    const size_t dw = c.Width;
    const uint16_t* in = c.Plane + stride * (y / vexp);
    if (hexp == 1 && vexp == 1)
        return in;
    if (hexp == 2 && vexp == 1 && dw > 2) {
        uint16_t* o = row;
        int v = in[0];
        *o++ = static_cast<uint16_t>(v);
        *o++ = static_cast<uint16_t>((v * 3 + in[1] + 2) >> 2);
        for (size_t x = 1; x + 1 < dw; ++x) {
            v = in[x] * 3;
            *o++ = static_cast<uint16_t>((v + in[x - 1] + 1) >> 2);
            *o++ = static_cast<uint16_t>((v + in[x + 1] + 2) >> 2);
        }
        v = in[dw - 1];
        *o++ = static_cast<uint16_t>((v * 3 + in[dw - 2] + 1) >> 2);
        *o = static_cast<uint16_t>(v);
        return row;
    }
    if (hexp == 2 && vexp == 2 && dw > 2) {
        const size_t iy = y / 2;
        const size_t lastRow = c.Height - 1;
        const size_t other = (y % 2 == 0) ? (iy == 0 ? 0 : iy - 1) : std::min(iy + 1, lastRow);
        const uint16_t* in1 = c.Plane + stride * other;
        uint16_t* o = row;
        int thiscol = in[0] * 3 + in1[0];
        int nextcol = in[1] * 3 + in1[1];
        *o++ = static_cast<uint16_t>((thiscol * 4 + 8) >> 4);
        *o++ = static_cast<uint16_t>((thiscol * 3 + nextcol + 7) >> 4);
        int lastcol = thiscol;
        thiscol = nextcol;
        for (size_t x = 1; x + 1 < dw; ++x) {
            nextcol = in[x + 1] * 3 + in1[x + 1];
            *o++ = static_cast<uint16_t>((thiscol * 3 + lastcol + 8) >> 4);
            *o++ = static_cast<uint16_t>((thiscol * 3 + nextcol + 7) >> 4);
            lastcol = thiscol;
            thiscol = nextcol;
        }
        *o++ = static_cast<uint16_t>((thiscol * 3 + lastcol + 8) >> 4);
        *o = static_cast<uint16_t>((thiscol * 4 + 7) >> 4);
        return row;
    }
    for (size_t x = 0; x < static_cast<size_t>(f.X); ++x)
        row[x] = in[x / hexp];
    return row;
}

// YCbCr -> RGB as libjpeg converts (16 fractional bits, rounding), clamped to the sample range.
inline void YCbCrToRGB(int y, int cb, int cr, uint16_t* out)
{
    cb -= kCentre;
    cr -= kCentre;
    constexpr int32_t kHalf = 1 << 15;
    const int r = y + ((91881 * cr + kHalf) >> 16);
    const int g = y + ((-22554 * cb + kHalf - 46802 * cr) >> 16);
    const int b = y + ((116130 * cb + kHalf) >> 16);
    out[0] = static_cast<uint16_t>(std::clamp(r, 0, kMaxSample));
    out[1] = static_cast<uint16_t>(std::clamp(g, 0, kMaxSample));
    out[2] = static_cast<uint16_t>(std::clamp(b, 0, kMaxSample));
}

bool IsSequentialHuffmanFrame(uint32_t m) { return m == 0xC0 || m == 0xC1; }
bool IsOtherFrame(uint32_t m)
{
    return (m >= 0xC2 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// What the markers of the stream have said so far, and how the decode went.
struct TStreamState {
    Tables Table;
    Frame F;
    uint32_t Ri = 0;    // the restart interval (DRI)
    bool Jfif = false;  // an APP0 JFIF marker
    bool Adobe = false; // an APP14 Adobe marker, with its transform flag
    int AdobeTransform = 0;
    bool Bad = false, CutShort = false, SawScan = false;
    std::vector<size_t> Restarts;
    // The entropy-coded data of the scan being decoded, without its stuffing: room for the rest of
    // the stream from the first scan on, which every later scan fits.
    TScratchBlock Scan;
};

// The MCUs, the blocks of each component (T.81 A.1.1, A.2) and where they are decoded to.
TCodecStatus LayOutPlanes(Frame& f, std::span<uint16_t> out)
{
    f.McusX = (f.X + 8 * static_cast<size_t>(f.Hmax) - 1) / (8 * static_cast<size_t>(f.Hmax));
    f.McusY = (f.Y + 8 * static_cast<size_t>(f.Vmax) - 1) / (8 * static_cast<size_t>(f.Vmax));
    size_t planeSamples = 0;
    for (uint32_t i = 0; i < f.Nf; ++i) {
        Component& c = f.Comp[i];
        if (f.Hmax % c.H != 0 || f.Vmax % c.V != 0)
            return TCodecStatus::UnsupportedLayout; // fractional sampling ratios
        const auto h = static_cast<size_t>(c.H), v = static_cast<size_t>(c.V);
        const auto hmax = static_cast<size_t>(f.Hmax), vmax = static_cast<size_t>(f.Vmax);
        c.BlocksX = f.McusX * h;
        c.BlocksY = f.McusY * v;
        c.Width = (size_t{f.X} * h + hmax - 1) / hmax;
        c.Height = (size_t{f.Y} * v + vmax - 1) / vmax;
        planeSamples += c.BlocksX * c.BlocksY * 64;
    }
    if (f.Nf == 1) {
        // Decoded straight into the caller's buffer: a scan writes every block of it.
        f.Comp[0].Image = out.data();
    } else {
        f.Planes.assign(planeSamples, 0);
        size_t at = 0;
        for (uint32_t i = 0; i < f.Nf; ++i) {
            f.Comp[i].Plane = f.Planes.data() + at;
            at += f.Comp[i].BlocksX * f.Comp[i].BlocksY * 64;
        }
    }
    f.Seen = true;
    return TCodecStatus::Done;
}

// The frame header (SOF0/SOF1, T.81 B.2.2) of `length` bytes at d + p: its size, components and
// sampling, checked against the caller's shape and buffer; the planes it needs made.
TCodecStatus ReadFrameHeader(const uint8_t* d, size_t p, size_t length, std::span<uint16_t> out,
                             const TExtendedJPEGShape& expected, Frame& f)
{
    if (f.Seen || length < 8)
        return TCodecStatus::Corrupt;
    f.P = d[p];
    f.Y = LoadBE16(d + p + 1);
    f.X = LoadBE16(d + p + 3);
    f.Nf = d[p + 5];
    if (f.P != kPrecision)
        return TCodecStatus::UnsupportedLayout;
    if (f.Nf == 0 || length != 8 + 3 * size_t{f.Nf})
        return TCodecStatus::Corrupt;
    if (f.Nf != 1 && f.Nf != 3)
        return TCodecStatus::UnsupportedLayout;
    if (f.Y == 0)
        return TCodecStatus::UnsupportedLayout; // the height comes in a DNL segment
    if (f.X == 0)
        return TCodecStatus::Corrupt;
    for (uint32_t i = 0; i < f.Nf; ++i) {
        Component& c = f.Comp[i];
        const uint8_t* s = d + p + 6 + 3 * i;
        c.Id = s[0];
        c.H = s[1] >> 4;
        c.V = s[1] & 15;
        c.Tq = s[2];
        if (c.H < 1 || c.H > 4 || c.V < 1 || c.V > 4 || c.Tq > 3)
            return TCodecStatus::Corrupt;
        f.Hmax = std::max(f.Hmax, c.H);
        f.Vmax = std::max(f.Vmax, c.V);
    }
    if (static_cast<int>(f.X) != expected.Width || static_cast<int>(f.Y) != expected.Height
        || static_cast<int>(f.Nf) != expected.Components)
        return TCodecStatus::Corrupt;
    if (out.size() < size_t{f.X} * f.Y * f.Nf)
        return TCodecStatus::Corrupt;
    return LayOutPlanes(f, out);
}

// The Huffman tables of a DHT segment (T.81 B.2.4.2), d[p .. segEnd).
TCodecStatus ReadHuffmanTables(const uint8_t* d, size_t p, size_t segEnd, Tables& tables)
{
    while (p < segEnd) {
        if (segEnd - p < 17)
            return TCodecStatus::Corrupt;
        const int tc = d[p] >> 4, th = d[p] & 15;
        if (tc > 1 || th > 3)
            return TCodecStatus::Corrupt;
        size_t total = 0;
        for (int l = 0; l < 16; ++l)
            total += d[p + 1 + l];
        if (total > 256 || segEnd - p - 17 < total)
            return TCodecStatus::Corrupt;
        HuffTable& t = tc == 0 ? tables.Dc[th] : tables.Ac[th];
        if (!BuildTable(d + p + 1, d + p + 17, tc == 0, t))
            return TCodecStatus::Corrupt;
        p += 17 + total;
    }
    return TCodecStatus::Done;
}

// The quantisation tables of a DQT segment (T.81 B.2.4.1), 8- or 16-bit, d[p .. segEnd).
TCodecStatus ReadQuantTables(const uint8_t* d, size_t p, size_t segEnd, Tables& tables)
{
    while (p < segEnd) {
        const int pq = d[p] >> 4, tq = d[p] & 15;
        if (pq > 1 || tq > 3)
            return TCodecStatus::Corrupt;
        const size_t n = pq ? 128 : 64;
        if (segEnd - p - 1 < n)
            return TCodecStatus::Corrupt;
        for (int k = 0; k < 64; ++k)
            tables.Quant[tq][k] = pq ? LoadBE16(d + p + 1 + 2 * k) : d[p + 1 + k];
        tables.QuantDefined[tq] = true;
        p += 1 + n;
    }
    return TCodecStatus::Done;
}

// A scan header (SOS, T.81 B.2.3) of `length` bytes at d + p, then its entropy-coded data from
// segEnd on, decoded; pos is left at the marker after the data.
TCodecStatus ReadScan(const uint8_t* d, size_t size, size_t p, size_t length, size_t& pos, TStreamState& st)
{
    Frame& f = st.F;
    if (!f.Seen || length < 3)
        return TCodecStatus::Corrupt;
    const int ns = d[p];
    if (ns < 1 || ns > static_cast<int>(f.Nf) || length != 6 + 2 * static_cast<size_t>(ns))
        return TCodecStatus::Corrupt;
    Component* scan[kMaxComponents] = {};
    int blocks = 0;
    for (int k = 0; k < ns; ++k) {
        const int id = d[p + 1 + 2 * k], td = d[p + 2 + 2 * k] >> 4, ta = d[p + 2 + 2 * k] & 15;
        Component* c = nullptr;
        for (uint32_t i = 0; i < f.Nf; ++i)
            if (f.Comp[i].Id == id)
                c = &f.Comp[i];
        if (!c || std::find(scan, scan + k, c) != scan + k)
            return TCodecStatus::Corrupt;
        if (td > 3 || ta > 3 || !st.Table.Dc[td].Defined || !st.Table.Ac[ta].Defined || !st.Table.QuantDefined[c->Tq])
            return TCodecStatus::Corrupt;
        c->Td = td;
        c->Ta = ta;
        scan[k] = c;
        blocks += c->H * c->V;
    }
    if (ns > 1 && blocks > 10)
        return TCodecStatus::Corrupt; // T.81 B.2.3: at most 10 blocks an MCU
    pos = p - 2 + length;
    st.Restarts.clear();
    if (st.Scan.size() < size - pos)
        st.Scan = TScratchBlock(size - pos);
    const size_t end = UnstuffScan(d, size, pos, st.Scan.get(), st.Restarts, TScanEnd::AtMarker);
    DecodeScan(f, st.Table, scan, ns, st.Ri, st.Scan.get(), 0, end, st.Restarts, st.Bad, st.CutShort);
    for (int k = 0; k < ns; ++k)
        scan[k]->Decoded = true;
    st.SawScan = true;
    return TCodecStatus::Done;
}

// One marker segment other than a scan, of `length` bytes at d + p (after the marker m).
TCodecStatus ReadSegment(uint32_t m, const uint8_t* d, size_t p, size_t length, std::span<uint16_t> out,
                         const TExtendedJPEGShape& expected, TStreamState& st)
{
    const size_t segEnd = p - 2 + length;
    if (IsSequentialHuffmanFrame(m))
        return ReadFrameHeader(d, p, length, out, expected, st.F);
    if (IsOtherFrame(m))
        return TCodecStatus::UnsupportedLayout; // progressive, lossless, hierarchical or arithmetic
    if (m == 0xC4)
        return ReadHuffmanTables(d, p, segEnd, st.Table);
    if (m == 0xDB)
        return ReadQuantTables(d, p, segEnd, st.Table);
    if (m == 0xDD) {
        if (length != 4)
            return TCodecStatus::Corrupt;
        st.Ri = LoadBE16(d + p);
    } else if (m == 0xE0) {
        st.Jfif = st.Jfif || (length >= 7 && std::memcmp(d + p, "JFIF", 5) == 0);
    } else if (m == 0xEE && length >= 14 && std::memcmp(d + p, "Adobe", 5) == 0) {
        st.Adobe = true;
        st.AdobeTransform = d[p + 11];
    }
    return TCodecStatus::Done;
}

// Three components into the caller's image as red, green, blue: YCbCr converted by libjpeg's rule
// for the colour space (a JFIF marker, else an Adobe marker's transform flag, else component
// identifiers other than 'R', 'G', 'B'), sub-sampled ones brought to full size.
void WriteColour(const TStreamState& st, std::span<uint16_t> out)
{
    const Frame& f = st.F;
    bool ycc;
    if (st.Jfif)
        ycc = true;
    else if (st.Adobe)
        ycc = st.AdobeTransform != 0;
    else
        ycc = !(f.Comp[0].Id == 'R' && f.Comp[1].Id == 'G' && f.Comp[2].Id == 'B');
    const size_t X = f.X;
    const size_t rowLen = f.McusX * static_cast<size_t>(f.Hmax) * 8;
    std::vector<uint16_t> rows(3 * rowLen);
    for (size_t y = 0; y < f.Y; ++y) {
        const uint16_t* r0 = UpsampledRow(f, f.Comp[0], y, rows.data());
        const uint16_t* r1 = UpsampledRow(f, f.Comp[1], y, rows.data() + rowLen);
        const uint16_t* r2 = UpsampledRow(f, f.Comp[2], y, rows.data() + 2 * rowLen);
        uint16_t* o = out.data() + y * X * 3;
        if (ycc) {
            for (size_t x = 0; x < X; ++x, o += 3)
                YCbCrToRGB(r0[x], r1[x], r2[x], o);
        } else {
            for (size_t x = 0; x < X; ++x, o += 3) {
                o[0] = r0[x];
                o[1] = r1[x];
                o[2] = r2[x];
            }
        }
    }
}

} // namespace

int JPEGFramePrecision(std::span<const uint8_t> data)
{
    const uint8_t* d = data.data();
    const size_t size = data.size();
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return 0;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF)
            return 0;
        const uint32_t m = d[pos + 1];
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        pos += 2;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (m == 0xDA || m == 0xD9)
            return 0;
        const size_t length = LoadBE16(d + pos);
        if (IsSequentialHuffmanFrame(m) || IsOtherFrame(m))
            return length >= 3 && pos + 2 < size ? d[pos + 2] : 0;
        if (length < 2)
            return 0;
        pos += length;
    }
    return 0;
}

TCodecStatus DecodeExtendedJPEG12(std::span<const uint8_t> data, std::span<uint16_t> out,
                                  const TExtendedJPEGShape& expected)
{
    const uint8_t* const d = data.data();
    const size_t size = data.size();
    if (size < 2)
        return TCodecStatus::CutShort;
    if (d[0] != 0xFF || d[1] != 0xD8)
        return TCodecStatus::Corrupt;

    // The markers in their order (T.81 B.2): each segment read, each scan decoded as it comes.
    auto st = std::make_unique<TStreamState>();
    size_t pos = 2;
    while (pos < size) {
        if (d[pos] != 0xFF)
            return TCodecStatus::Corrupt;
        if (pos + 1 >= size)
            break;
        const uint32_t m = d[pos + 1];
        if (m == 0xFF) { // a fill byte: the second FF may begin the marker
            ++pos;
            continue;
        }
        pos += 2;
        if (m == 0xD9)
            break; // end of image
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue; // markers without a segment
        if (pos + 2 > size)
            return TCodecStatus::CutShort;
        const size_t length = LoadBE16(d + pos);
        if (length < 2)
            return TCodecStatus::Corrupt;
        if (length > size - pos)
            return TCodecStatus::CutShort;
        const TCodecStatus read = m == 0xDA ? ReadScan(d, size, pos + 2, length, pos, *st)
                                            : ReadSegment(m, d, pos + 2, length, out, expected, *st);
        if (read != TCodecStatus::Done)
            return read;
        if (m != 0xDA)
            pos += length; // after a scan pos is already at the marker that follows its data
    }

    if (!st->F.Seen || !st->SawScan)
        return TCodecStatus::CutShort;
    for (uint32_t i = 0; i < st->F.Nf; ++i)
        if (!st->F.Comp[i].Decoded)
            return TCodecStatus::CutShort; // the data ended before this component's scan
    if (st->F.Nf == 3)
        WriteColour(*st, out);
    if (st->CutShort)
        return TCodecStatus::CutShort;
    return st->Bad ? TCodecStatus::Corrupt : TCodecStatus::Done;
}

} // namespace calyxa
