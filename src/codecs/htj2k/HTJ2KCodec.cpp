#include "HTJ2KCodec.h"

#include "ByteOrder.h"
#include "ChildProcessCall.h"
#include "Errors.h"
#include "OpenJPHDecode.h"
#include "THTJ2KWorkerPool.h"
#include "TJ2KHeader.h"

#include <cstring>

namespace calyxa {

namespace {

// The coding style (COD) and quantization (QCD) segments of the main header, checked against each
// other before OpenJPH reads them: it takes their values on trust (a QCD with fewer subbands than
// COD's decompositions ends the process in one of its assertions). The main header is walked from
// SIZ to the first tile-part (SOT), each segment's length checked. Done, CutShort when the data
// ends first, Corrupt for a segment out of range, a missing or repeated COD or QCD, or a component's
// own coding or quantization (COC, QCC), which OpenJPH 0.9 does not take.
TCodecStatus CheckMainHeader(std::span<const uint8_t> cs, int components, size_t& tileParts)
{
    size_t at = 2; // after SOC
    int decompositions = -1;
    bool reversible = false;
    std::span<const uint8_t> qcd;
    while (true) {
        if (cs.size() - at < 4)
            return TCodecStatus::CutShort;
        const uint16_t marker = LoadBE16(cs.data() + at);
        if (marker == 0xFF90) // SOT: the main header ends
            break;
        if ((marker & 0xFF00) != 0xFF00)
            return TCodecStatus::Corrupt;
        const size_t length = LoadBE16(cs.data() + at + 2);
        if (length < 2)
            return TCodecStatus::Corrupt;
        if (cs.size() - at - 2 < length)
            return TCodecStatus::CutShort;
        const std::span<const uint8_t> body = cs.subspan(at + 4, length - 2);
        switch (marker) {
        case 0xFF52: { // COD
            if (decompositions >= 0 || body.size() < 10)
                return TCodecStatus::Corrupt;
            const uint8_t scod = body[0];
            const int layers = LoadBE16(body.data() + 2);
            const uint8_t mct = body[4];
            decompositions = body[5];
            const int xcb = body[6] + 2, ycb = body[7] + 2;
            reversible = body[9] == 1;
            const size_t precincts = (scod & 0x01) ? static_cast<size_t>(decompositions) + 1 : 0;
            if ((scod & ~0x07) != 0 || body[1] > 4 || layers == 0 || mct > 1 || (mct == 1 && components < 3)
                || decompositions > 32 || xcb > 10 || ycb > 10 || xcb + ycb > 12 || body[9] > 1
                || body.size() != 10 + precincts)
                return TCodecStatus::Corrupt;
            break;
        }
        case 0xFF5C: // QCD
            if (!qcd.empty() || body.empty())
                return TCodecStatus::Corrupt;
            qcd = body;
            break;
        case 0xFF53: // COC
        case 0xFF5D: // QCC
            return TCodecStatus::Corrupt;
        default: break;
        }
        at += 2 + length;
    }
    if (decompositions < 0 || qcd.empty())
        return TCodecStatus::Corrupt;
    // One step size for each subband (3 a decomposition and the lowest), or one to derive them all.
    const size_t subbands = 3 * static_cast<size_t>(decompositions) + 1;
    const int style = qcd[0] & 0x1F;
    const size_t values = qcd.size() - 1;
    const bool fits = (style == 0 && values == subbands) || (style == 1 && values == 2)
        || (style == 2 && values == 2 * subbands);
    if (!fits || (reversible && style != 0) || (!reversible && style == 0))
        return TCodecStatus::Corrupt;
    tileParts = at;
    return TCodecStatus::Done;
}

// The tile-parts from the first SOT on, each of the length its SOT gives (Psot; 0: up to the end
// marker), of a tile the main header declares, the last followed by EOC (and perhaps the padding
// byte of an even fragment). OpenJPH reads a tile-part that runs past the data as far as there is
// data; here it is CutShort, as is a codestream without its end marker.
TCodecStatus CheckTileParts(std::span<const uint8_t> cs, size_t at, int64_t tiles)
{
    while (true) {
        const size_t left = cs.size() - at;
        if (left < 2)
            return TCodecStatus::CutShort;
        const uint16_t marker = LoadBE16(cs.data() + at);
        if (marker == 0xFFD9) // EOC
            return left <= 3 ? TCodecStatus::Done : TCodecStatus::Corrupt;
        if (marker != 0xFF90)
            return TCodecStatus::Corrupt;
        if (left < 12)
            return TCodecStatus::CutShort;
        const uint16_t lsot = LoadBE16(cs.data() + at + 2);
        const uint16_t isot = LoadBE16(cs.data() + at + 4);
        const uint32_t psot = LoadBE32(cs.data() + at + 6);
        if (lsot != 10 || isot >= tiles || (psot != 0 && psot < 14))
            return TCodecStatus::Corrupt;
        if (psot == 0) // the last tile-part, up to EOC
            return EndsWithEOC(cs) ? TCodecStatus::Done : TCodecStatus::CutShort;
        if (psot > left)
            return TCodecStatus::CutShort;
        at += psot;
    }
}

} // namespace

TCodecStatus DecodeHTJ2KFrame(std::span<const uint8_t> frame, const TFrameDescription& description, TDecodedFrame& out)
{
    // The frame is a bare codestream (PS3.5 8.2.14); OpenJPH reads no JP2 or JPH boxes. Its own
    // memory (line buffers, code-block work areas) is small beside the frame's; the decoded samples
    // bound the allocation.
    TJ2KHeader header;
    const TCodecStatus checked = CheckJ2KFrame(description, frame, TJ2KFrameRules{false, 4}, header);
    if (checked != TCodecStatus::Done)
        return checked;
    size_t tileParts = 0;
    TCodecStatus coding = CheckMainHeader(frame, header.Components, tileParts);
    if (coding == TCodecStatus::Done)
        coding = CheckTileParts(frame, tileParts, header.Tiles);
    if (coding != TCodecStatus::Done)
        return coding;

    out.Components = header.Components;
    out.Precision = header.Precision;
    // Pixel Representation of the data set decides the signedness, not the codestream: the
    // codestream's bits are taken as they stand and read in the data set's representation.
    out.Signed = description.PixelRepresentation == 1;
    THTJ2KJob job;
    job.Width = static_cast<int32_t>(header.Width);
    job.Height = static_cast<int32_t>(header.Height);
    job.Components = header.Components;
    job.Precision = header.Precision;
    job.Signed = header.Signed ? 1 : 0;
    // The header's size is Rows x Columns (checked): the description's reduction is its own.
    job.Reduction = description.PreviewReduction;

    // The result: the size decoded, then the samples, copied once into the frame's memory.
    bool taken = false;
    const auto take = [&](std::span<const uint8_t> result) {
        uint32_t size[2] = {0, 0};
        if (result.size() < 8)
            return;
        std::memcpy(size, result.data(), 8);
        const size_t sampleBytes = static_cast<size_t>(out.Components * out.SampleBytes());
        if (size[0] == 0 || size[1] == 0 || size[0] > header.Width || size[1] > header.Height
            || result.size() - 8 != size_t(size[0]) * size[1] * sampleBytes)
            return;
        out.Width = static_cast<int>(size[0]);
        out.Height = static_cast<int>(size[1]);
        out.Allocate(); // the image buffer when the reader lends it, else memory not zero-filled
        std::memcpy(out.Samples.data(), result.data() + 8, out.Samples.size());
        taken = true;
    };
    // OpenJPH 0.9 (Debian 12's) does not hold its ground against every hostile codestream: some of
    // its assertions check coded data (and abort), and a code block that claims more bytes than
    // the codestream holds makes it write past a buffer. So it decodes in another process: one of
    // the program's helper processes (THTJ2KWorkerPool), or, where the helper program is not
    // installed, a child forked for the frame. A helper or child that ends any other way than with
    // its frame means a corrupt codestream. The time limit is far beyond any frame the allocation
    // limit lets through (OpenJPH decodes a 2048 x 2048 frame in about 0.1 s): only a decode that
    // hangs meets it.
    constexpr int kTimeoutMs = 30'000;
    if (THTJ2KWorkerPool* pool = THTJ2KWorkerPool::Shared()) {
        switch (pool->Decode(frame, job, kTimeoutMs, take)) {
        case TPoolOutcome::NoProcess: throw EOutOfMemory();
        case TPoolOutcome::Failed: return TCodecStatus::Corrupt;
        case TPoolOutcome::Done: break;
        }
    } else {
        const auto work = [&](std::span<uint8_t> output) { return DecodeWithOpenJPH(frame, job, output); };
        switch (RunInChildProcess(job.ResultCapacity(), work, take, kTimeoutMs)) {
        case TChildOutcome::NoProcess: throw EOutOfMemory();
        case TChildOutcome::Failed: return TCodecStatus::Corrupt;
        case TChildOutcome::Done: break;
        }
    }
    if (!taken)
        return TCodecStatus::Corrupt;
    if (out.Signed)
        out.SignExtend();
    if (out.Components == 3) {
        // The decoder has undone the colour transform: the samples are red, green and blue.
        const std::string& pi = description.PhotometricInterpretation;
        if (pi.starts_with("YBR_RCT") || pi.starts_with("YBR_ICT"))
            out.Photometric = "RGB";
    }
    return TCodecStatus::Done;
}

} // namespace calyxa
