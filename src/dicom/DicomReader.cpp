#include "DicomReader.h"

#include "TImageRead.h"

#include "ByteOrder.h"
#include "DataDictionary.h"
#include "DicomValues.h"
#include "ExplicitVR.h"
#include "InflateDataSet.h"
#include "PixelData.h"
#include "TElementNesting.h"
#include "TFileStream.h"
#include "TGeometryElements.h"
#include "TGreyElements.h"
#include "TIEBufferedReadStream.h"
#include "TMemoryStream.h"
#include "TransferSyntax.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace calyxa {

namespace {

constexpr uint16_t kMetaGroup = 0x0002;

// Reads n bytes; bytes the stream does not have (a header cut by the end) read as zero.
// Returns how many bytes were really read.
int ReadZeroFilled(TStream& s, uint8_t* out, int n)
{
    const int64_t got = s.Read(out, n);
    const int have = got > 0 ? static_cast<int>(got) : 0;
    if (have < n)
        std::memset(out + have, 0, static_cast<size_t>(n - have));
    return have;
}

bool IsDeflated(const std::string& transferSyntax)
{
    const TTransferSyntax* syntax = FindTransferSyntax(transferSyntax);
    return syntax && syntax->Deflated;
}

// True when the stream stands after the file meta information: at the end its group length
// gives, or (without one) at an element whose group is not 0002.
bool AfterMeta(TStream& s, int64_t metaEnd)
{
    const int64_t at = s.Position();
    if (metaEnd >= 0)
        return at >= metaEnd;
    uint8_t group[2] = {0, 0};
    const int64_t got = s.Read(group, 2);
    s.SetPosition(at);
    return got == 2 && !(group[0] == 0x02 && group[1] == 0x00);
}

// Width in bytes of one number of the VR, for telling a single number from a list.
int ElementWidth(std::string_view vr)
{
    if (vr == "SS" || vr == "US")
        return 2;
    if (vr == "UL" || vr == "SL" || vr == "FL")
        return 4;
    if (vr == "FD")
        return 8;
    return 1;
}

// The header of one data element as the stream gives it. VR may look at StreamVR, so the header is
// filled in place and never copied. Every field is set anew by each read.
struct TElementHeader {
    TElementHeader() = default;
    TElementHeader(const TElementHeader&) = delete;
    TElementHeader& operator=(const TElementHeader&) = delete;

    uint16_t Group = 0;
    uint16_t Element = 0;
    std::string_view VR;       // the dictionary's, or the stream's where the dictionary leaves it open
    char StreamVR[2] = {0, 0}; // the two bytes after the tag
    int32_t Length = 0;        // the value length (-1: undefined)
    bool Swap = false;         // the element's numbers are big endian
    bool Explicit = false;     // the stream names the VR (StreamVR)
};

// Reads the tag, the VR and the value length of the element at the stream's position. The file meta
// information is explicit VR little endian; after it, the byte order is the data set's and an element
// is explicit when two capital letters follow its tag. False when the stream delivers nothing more.
bool ReadElementHeader(TStream& in, bool littleEndian, TElementHeader& h)
{
    // Before its size says, a stream that delivers nothing more (a file that shrank while it
    // was read) has ended: the position would never move again.
    uint8_t head[4];
    if (ReadZeroFilled(in, head, 4) == 0)
        return false;
    h.Group = LoadLE16(head);
    h.Element = LoadLE16(head + 2);
    h.Swap = h.Group != kMetaGroup && !littleEndian;
    if (h.Swap) {
        h.Group = Swap16(h.Group);
        h.Element = Swap16(h.Element);
    }
    h.VR = VRDictionaryLookup(h.Group, h.Element);

    // Stepping back over the VR bytes takes back only those really read: at the end of the
    // stream the position must not move back before the element, or the loop never ends.
    uint8_t vrBytes[2];
    const int vrRead = ReadZeroFilled(in, vrBytes, 2);
    const bool explicitVR = h.Group == kMetaGroup || LooksLikeExplicitVR(vrBytes[0], vrBytes[1]);
    h.StreamVR[0] = static_cast<char>(vrBytes[0]);
    h.StreamVR[1] = static_cast<char>(vrBytes[1]);
    h.Explicit = explicitVR;
    bool longLength = true;
    if (explicitVR) {
        if (h.VR == "xs")
            h.VR = std::string_view(h.StreamVR, 2);
        if (h.VR == "!!") {
            in.Seek(-vrRead, TSeekOrigin::soCurrent);
        } else if (HasLongLength(std::string_view(h.StreamVR, 2))) {
            in.Seek(2, TSeekOrigin::soCurrent);
        } else {
            longLength = false;
        }
    } else {
        in.Seek(-vrRead, TSeekOrigin::soCurrent);
    }

    if (longLength) {
        uint8_t b[4];
        ReadZeroFilled(in, b, 4);
        uint32_t v = LoadLE32(b);
        if (h.Swap)
            v = Swap32(v);
        h.Length = static_cast<int32_t>(v);
    } else {
        uint8_t b[2];
        ReadZeroFilled(in, b, 2);
        uint16_t v = LoadLE16(b);
        if (h.Swap)
            v = Swap16(v);
        h.Length = v;
    }
    return true;
}

// The value of one element: its bytes with a zero after them (none when the length is not
// positive or not less than the stream's size), and the number they hold when they hold one.
struct TElementValue {
    std::unique_ptr<uint8_t[]> Data;
    int32_t Length = 0;
    int32_t Number = 0;
};

// Reads the value the header announces. Bytes the stream does not have read as zero.
TElementValue ReadElementValue(TStream& in, int64_t streamSize, const TElementHeader& h)
{
    TElementValue value;
    const int32_t length = h.Length;
    if (length > 0 && length < streamSize) {
        const int w = ElementWidth(h.VR);
        const auto len = static_cast<size_t>(length);
        value.Data = std::make_unique_for_overwrite<uint8_t[]>(len + 1);
        const int64_t got = in.Read(value.Data.get(), length);
        const size_t have = got > 0 ? static_cast<size_t>(got) : 0;
        std::memset(value.Data.get() + have, 0, len + 1 - have);
        if (length / w == 1) {
            const uint8_t* d = value.Data.get();
            if (w == 1) {
                value.Number = d[0];
            } else if (w == 2) {
                value.Number = h.Swap ? Swap16(LoadLE16(d)) : LoadLE16(d);
            } else if (w == 4) {
                value.Number = static_cast<int32_t>(h.Swap ? Swap32(LoadLE32(d)) : LoadLE32(d));
            }
        }
        value.Length = length;
    }
    return value;
}

std::string ValueText(const TElementValue& value)
{
    if (!value.Data || value.Length <= 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(value.Data.get());
    return std::string(p, strnlen(p, static_cast<size_t>(value.Length)));
}

// Takes what the parse and the decoders need from the element into the read.
void Interpret(TImageRead& ctx, const TElementHeader& h, const TElementValue& value)
{
    const int32_t number = value.Number;
    const uint32_t tag = (static_cast<uint32_t>(h.Group) << 16) | h.Element;
    switch (tag) {
    case 0x00020010: {
        ctx.Source.TransferSyntax = ValueText(value);
        // The data set after the file meta information is read in the byte order the syntax names.
        const TTransferSyntax* syntax = FindTransferSyntax(ctx.Source.TransferSyntax);
        if (syntax && !syntax->LittleEndian)
            ctx.Source.LittleEndian = false;
        break;
    }
    case 0x00280002: ctx.Image.SamplesPerPixel = number; break;
    case 0x00280004: ctx.Image.PhotometricInterpretation = ValueText(value); break;
    case 0x00280006: ctx.Image.PlanarConfiguration = number; break;
    case 0x00280008: ctx.Image.NumberOfFrames = IntegerText(ValueText(value), 1); break;
    case 0x00280010: ctx.Image.Rows = number; break;
    case 0x00280011: ctx.Image.Columns = number; break;
    case 0x00280100:
        ctx.Image.BitsAllocated = number;
        if (ctx.Image.BitsStored == 0)
            ctx.Image.BitsStored = ctx.Image.BitsAllocated;
        break;
    case 0x00280101:
        ctx.Image.BitsStored = number;
        if (ctx.Image.BitsAllocated == 0)
            ctx.Image.BitsAllocated = ctx.Image.BitsStored;
        break;
    case 0x00280102: ctx.Image.HighBit = number; break;
    case 0x00280103: ctx.Image.PixelRepresentation = number; break;
    default: break;
    }
}

// The frame to be shown: the caller's, within the frames the data set declares.
int SelectedFrame(const TImageRead& ctx)
{
    if (!ctx.Output.IOParams)
        return 0;
    return std::max(std::min(ctx.Output.IOParams->ImageIndex, ctx.Image.NumberOfFrames - 1), 0);
}

// A sequence: SQ by the stream's VR (explicit VR) or the dictionary's (implicit VR), or any element
// of undefined length (PS3.5 7.5.1: only sequences and encapsulated pixel data have one).
bool IsSequenceHeader(const TElementHeader& h)
{
    if (h.Length == -1)
        return true;
    if (h.Explicit)
        return h.StreamVR[0] == 'S' && h.StreamVR[1] == 'Q';
    return h.VR == "SQ";
}

// Reads the elements inside a sequence or an item of defined length, whose value the list keeps
// whole, for what they tell of the frame (a LUT, a functional group). outer holds the levels of
// undefined length around it; level is the one the value opens. Every level inside is entered,
// whatever its length; fragments of encapsulated pixel data are passed over.
void ScanDefinedLength(const TImageRead& ctx, TGreyElements& grey, TGeometryElements& geometry,
                       const TElementNesting& outer, const TNestingLevel& level, const TElementValue& value,
                       bool littleEndian)
{
    TMemoryStream stream(std::vector<uint8_t>(value.Data.get(), value.Data.get() + value.Length));
    TElementNesting nesting = outer;
    nesting.Push(level);
    const int frame = SelectedFrame(ctx);
    TElementHeader h;
    while (stream.Position() < stream.Size()) {
        nesting.LeaveEnded(stream.Position());
        if (!ReadElementHeader(stream, littleEndian, h))
            break;
        const int64_t valueStart = stream.Position();
        const uint32_t tag = (static_cast<uint32_t>(h.Group) << 16) | h.Element;
        if (h.Group == 0xFFFE) {
            if (h.Element == 0xE000 && nesting.EnterItem(h.Length, valueStart))
                continue;
            if (h.Element == 0xE00D)
                nesting.LeaveItem();
            else if (h.Element == 0xE0DD)
                nesting.LeaveSequence();
        } else if (IsSequenceHeader(h)) {
            nesting.EnterSequence(tag, h.Length, valueStart, tag == 0x7FE00010);
            continue;
        }
        const TElementValue inner = ReadElementValue(stream, stream.Size(), h);
        grey.Take(nesting, h.Group, h.Element, h.VR, inner.Data.get(), inner.Length, h.Swap, frame);
        geometry.Take(nesting, h.Group, h.Element, inner.Data.get(), inner.Length, frame);
    }
}

// The pixel data element ends the parse: the parameters take what the data set said, and the
// pixel data is decoded unless only the parameters are wanted.
void ReachPixelData(TImageRead& ctx, const TGreyElements& grey, const TGeometryElements& geometry, int32_t length,
                    bool paramsOnly)
{
    TIOParamsVals& ioParams = *ctx.Output.IOParams;
    ctx.Output.Grey = grey.Build(ctx.Image);
    ioParams.Grey = ctx.Output.Grey;
    ioParams.Geometry = geometry.Build();
    ioParams.FramePlanes = geometry.BuildPlanes();
    ioParams.BitsPerSample = ctx.Image.BitsStored;
    ioParams.SamplesPerPixel = ctx.Image.SamplesPerPixel;
    ioParams.Width = ioParams.OriginalWidth = ctx.Image.Columns;
    ioParams.Height = ioParams.OriginalHeight = ctx.Image.Rows;
    ioParams.ImageCount = ctx.Image.NumberOfFrames;
    ctx.Source.PixelDataLength = length >= 0 ? length : -1;
    ctx.Status = TReadStatus::Done;
    if (!paramsOnly)
        ReadPixelData(ctx);
}

// What an element's header does to the nesting. Sequences and items of undefined length are
// entered (Entered: the elements inside them follow in the list, the items' own, never the
// image's); one of defined length is one value in the list (Scan: its elements are read apart for
// what they tell of the frame, inside the level it opens); delimiters leave theirs.
enum class TNestingStep { Entered, Scan, Value };

TNestingStep StepNesting(TElementNesting& nesting, TIEDICOMTags& tags, const TElementHeader& h, int depth,
                         bool pixelData, TNestingLevel& inside)
{
    const uint32_t tag = (static_cast<uint32_t>(h.Group) << 16) | h.Element;
    if (h.Group == 0xFFFE) {
        if (h.Element == 0xE000 && nesting.EnterItem(h.Length, 0)) {
            if (h.Length == -1) {
                tags.AddTag(h.Group, h.Element, h.VR, nullptr, 0, depth);
                return TNestingStep::Entered;
            }
            inside = nesting.Levels().back();
            inside.End = -1;
            nesting.LeaveItem();
            return TNestingStep::Scan;
        }
        if (h.Element == 0xE00D)
            nesting.LeaveItem();
        else if (h.Element == 0xE0DD)
            nesting.LeaveSequence();
        return TNestingStep::Value;
    }
    if (IsSequenceHeader(h)) {
        if (h.Length == -1) {
            nesting.EnterSequence(tag, -1, 0, pixelData);
            tags.AddTag(h.Group, h.Element, h.VR, nullptr, 0, depth);
            return TNestingStep::Entered;
        }
        inside.Tag = tag;
        return TNestingStep::Scan;
    }
    return TNestingStep::Value;
}

// Reads the data set's elements into tags and the read (the file meta information, the image's
// description, the frame's grey and geometry elements) up to the pixel data, which it decodes
// unless paramsOnly. Returns how the inflation of a deflated data set ended (Done when there was
// none).
TReadStatus ReadDataSet(TImageRead& ctx, TIEDICOMTags& tags, bool paramsOnly)
{
    // A deflated data set is inflated whole once the file meta information has been read, and the
    // parse goes on in the inflated bytes.
    TStream* in = ctx.Source.Stream;
    std::unique_ptr<TMemoryStream> inflated;
    TReadStatus inflateStatus = TReadStatus::Done;
    int64_t metaEnd = -1; // from the group length (0002,0000), when there is one
    TElementHeader h;     // filled anew for every element
    TElementNesting nesting;
    TGreyElements grey;
    TGeometryElements geometry;
    while (in->Position() < ctx.Source.StreamSize) {
        if (!inflated && IsDeflated(ctx.Source.TransferSyntax) && AfterMeta(*in, metaEnd)) {
            inflated = std::make_unique<TMemoryStream>();
            inflateStatus = InflateDataSet(*in, inflated->Data(), TIEBitmap::AllocationLimit());
            in = inflated.get();
            ctx.Source.Stream = in;
            ctx.Source.StreamSize = in->Size();
            continue;
        }
        if (!ReadElementHeader(*in, ctx.Source.LittleEndian, h))
            break;
        const int depth = nesting.Depth();
        const bool pixelData = h.Group == 0x7FE0 && h.Element == 0x0010;
        if (pixelData && depth == 0) {
            ReachPixelData(ctx, grey, geometry, h.Length, paramsOnly);
            break;
        }
        TNestingLevel inside; // the level a value of defined length opens
        const TNestingStep step = StepNesting(nesting, tags, h, depth, pixelData, inside);
        if (step == TNestingStep::Entered)
            continue;
        const bool scan = step == TNestingStep::Scan;
        TElementValue value = ReadElementValue(*in, ctx.Source.StreamSize, h);
        if (scan && value.Data)
            ScanDefinedLength(ctx, grey, geometry, nesting, inside, value, ctx.Source.LittleEndian);
        if (depth == 0) {
            // The group length of the file meta information says where it ends.
            if (h.Group == kMetaGroup && h.Element == 0x0000 && value.Length == 4)
                metaEnd = in->Position() + static_cast<uint32_t>(value.Number);
            Interpret(ctx, h, value);
        }
        if (!scan) {
            grey.Take(nesting, h.Group, h.Element, h.VR, value.Data.get(), value.Length, h.Swap, SelectedFrame(ctx));
            geometry.Take(nesting, h.Group, h.Element, value.Data.get(), value.Length, SelectedFrame(ctx));
        }
        tags.AddTag(h.Group, h.Element, h.VR, std::move(value.Data), value.Length, depth);
    }
    if (inflated)
        ctx.Source.Stream = nullptr; // the inflated bytes end here
    return inflateStatus;
}

} // namespace

bool IsDicomStream(TStream& stream)
{
    const int64_t p = stream.Position();
    bool result = false;
    try {
        stream.SetPosition(p + 128);
        char marker[4];
        result = stream.Read(marker, 4) == 4 && std::memcmp(marker, "DICM", 4) == 0;
    } catch (...) {
        stream.SetPosition(p);
        throw;
    }
    stream.SetPosition(p);
    return result;
}

void ParseDicomStream(TStream& stream, TIOParamsVals& ioParams, TIEBitmap* bitmap, TProgressRec& progress,
                      bool paramsOnly)
{
    TImageRead ctx;
    ctx.Output.IOParams = &ioParams;
    // A buffer that wraps a display bitmap is decoded into a buffer of our own storage first
    // and receives it as 24-bit colour at the end.
    std::unique_ptr<TIEBitmap> temporary;
    if (bitmap && bitmap->Location() == TIELocation::ieTBitmap) {
        temporary = std::make_unique<TIEBitmap>();
        ctx.Output.Bitmap = temporary.get();
    } else {
        ctx.Output.Bitmap = bitmap;
    }
    ctx.Status = TReadStatus::NotAnImage; // until the pixel data is found
    ctx.Source.StreamSize = stream.Size();

    TIEBufferedReadStream reader(stream);
    ctx.Source.Stream = &reader;

    // A file with the 128-byte preamble and "DICM", or a bare data set.
    if (IsDicomStream(reader))
        reader.Seek(132, TSeekOrigin::soCurrent);

    const TReadStatus inflateStatus = ReadDataSet(ctx, ioParams.DICOM_Tags, paramsOnly);

    // A deflate stream cut short or damaged: the picture is not the whole image (or the image
    // was never reached), whatever the decoder made of the bytes there were.
    if (inflateStatus != TReadStatus::Done && !paramsOnly
        && (ctx.Status == TReadStatus::Done || ctx.Status == TReadStatus::NotAnImage))
        ctx.SetStatus(inflateStatus);
    // The one place the outcome reaches the caller's Aborting (never cleared here).
    if (progress.Aborting && IsAborting(ctx.Status))
        *progress.Aborting = true;
    if (temporary) {
        if (temporary->PixelFormat() != TIEPixelFormat::ie1g)
            temporary->SetPixelFormat(TIEPixelFormat::ie24RGB);
        bitmap->Assign(*temporary);
    }
    ioParams.ImageCount = ctx.Image.NumberOfFrames;
    if (progress.Status)
        *progress.Status = ctx.Status;
}

int DicomStreamFrameCount(TStream& stream)
{
    const int64_t pos = stream.Position();
    int result = 0;
    try {
        TIOParamsVals params;
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(stream, params, nullptr, progress, true);
        result = aborting ? 0 : params.ImageCount;
    } catch (...) {
        stream.SetPosition(pos);
        throw;
    }
    stream.SetPosition(pos);
    return result;
}

int DicomFileFrameCount(const std::filesystem::path& fileName)
{
    TFileStream file(fileName, TFileStream::TMode::fmOpenRead);
    return DicomStreamFrameCount(file);
}

} // namespace calyxa
