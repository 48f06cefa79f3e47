// A multipart/related body (RFC 2387, its syntax that of multipart/mixed, RFC 2046 5.1.1) read as it
// arrives: chunks go in, whole parts come out, so a retrieval holds one part in memory at a time,
// never the whole body. WADO-RS answers a study or a series this way (PS3.18 10.4, 8.7.3.3.2).
// Bounded: a part larger than a limit, a body without the boundary it declared, header lines that never
// end or a part that disagrees with its own Content-Length stop the read with a TArchiveError (kind
// Protocol) in words. Plain C++ over byte spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calyxa::archive {

class TMultipartReader {
public:
    struct TLimits {
        size_t MaxPartBytes = size_t(2) << 30; // one part's body
        size_t MaxHeaderBytes = 16 << 10;      // one part's header block
        size_t MaxPreambleBytes = 64 << 10;    // what comes before the first delimiter
    };

    // One part: its header fields (names in lower case, values trimmed) and its body. The body points
    // into the reader's buffer and is valid during the callback only.
    struct TPart {
        std::vector<std::pair<std::string, std::string>> Headers;
        std::span<const std::uint8_t> Body;
        // The value of a header field, empty when absent.
        std::string Header(std::string_view lowerName) const;
    };
    using TPartHandler = std::function<void(const TPart&)>;

    // The boundary parameter of a Content-Type "multipart/related; type=...; boundary=..." (quoted or
    // not, RFC 2045 5.1). Throws TArchiveError (Protocol) when the type is not multipart or the
    // boundary is missing, empty, longer than 70 characters or holds characters RFC 2046 5.1.1 does
    // not allow.
    static std::string BoundaryOf(std::string_view contentType);
    // The type parameter of the same Content-Type ("application/dicom"), empty when absent.
    static std::string TypeOf(std::string_view contentType);

    TMultipartReader(std::string boundary, TLimits limits);
    explicit TMultipartReader(std::string boundary) : TMultipartReader(std::move(boundary), TLimits{}) { }

    // Takes the next bytes of the body; calls onPart for each part completed by them, in order.
    // Throws TArchiveError (Protocol) when the body breaks the syntax or a limit; what onPart throws
    // passes through. Bytes after the closing delimiter (the epilogue) are ignored.
    void Feed(std::span<const std::uint8_t> chunk, const TPartHandler& onPart);
    // The body has ended: throws TArchiveError (Protocol) unless the closing delimiter was read.
    void Finish() const;
    // The closing delimiter has been read: nothing more is expected.
    bool Done() const { return FState == TState::Epilogue; }
    size_t PartsRead() const { return FParts; }

private:
    enum class TState { Preamble, AfterDelimiter, Headers, Body, Epilogue };

    bool Step(const TPartHandler& onPart); // one state's work on the buffer; false when it needs more bytes
    // The states' work, each false when it needs more bytes: the first delimiter found past the
    // preamble; the end of a delimiter's line ("--" after it closes the body); a part's header
    // fields; a part's body up to the next delimiter, handed to onPart.
    bool ReadPreamble();
    bool ReadDelimiterLineEnd();
    bool ReadHeaderBlock();
    bool ReadBody(const TPartHandler& onPart);
    // Where what occurs in the bytes not read yet, at or after from (npos: nowhere); and where the
    // next search for the delimiter starts once it was not found in them.
    size_t FindUnread(std::string_view what, size_t from) const;
    size_t RescanFrom() const;
    void ParseHeaders(std::string_view block);
    [[noreturn]] void Fail(const std::string& why) const;

    std::string FBoundary;
    std::string FDelimiter; // "\r\n--" + boundary
    TLimits FLimits;
    TState FState = TState::Preamble;
    std::vector<std::uint8_t> FBuffer;
    size_t FStart = 0;   // the unread bytes are FBuffer[FStart, end)
    size_t FScanned = 0; // bytes after FStart already searched for the delimiter in vain
    TPart FPart;
    long long FDeclaredLength = -1; // the current part's Content-Length, -1 when absent
    size_t FParts = 0;
};

} // namespace calyxa::archive
