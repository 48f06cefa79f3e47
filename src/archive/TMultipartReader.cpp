/*
 * Runs a state machine over one growing byte buffer. Feed appends a chunk and repeats Step until a
 * state lacks bytes or the closing delimiter is reached; the states go from the preamble to a
 * delimiter's line end, then through a part's headers and body back to a line end. FStart marks
 * the first unread byte, and FScanned counts from there, so a state that consumes bytes must leave
 * FScanned at 0. Callers take the boundary from BoundaryOf first and call Finish after the last
 * Feed, because Feed cannot tell a pause from a body cut short.
 */
#include "TMultipartReader.h"

#include "TArchiveError.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace calyxa::archive {

namespace {

constexpr size_t kMaxBoundary = 70;  // RFC 2046 5.1.1
constexpr size_t kMaxPadding = 1024; // spaces or tabs after a delimiter before its line end

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The parameters of a Content-Type after its media type (RFC 2045 5.1): name=token or
// name="quoted string", separated by ';'. Names in lower case.
std::vector<std::pair<std::string, std::string>> Parameters(std::string_view contentType, std::string& mediaType)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = contentType.find(';');
    // Without a ';' i is npos, so substr takes the whole string as the media type and the loop
    // below does not run.
    mediaType = Lower(Trimmed(contentType.substr(0, i)));
    while (i != std::string_view::npos && i < contentType.size()) {
        ++i; // past ';'
        while (i < contentType.size() && (contentType[i] == ' ' || contentType[i] == '\t'))
            ++i;
        const size_t eq = contentType.find('=', i);
        if (eq == std::string_view::npos)
            break;
        std::string name = Lower(Trimmed(contentType.substr(i, eq - i)));
        i = eq + 1;
        std::string value;
        // A quoted value is read character by character so that a ';' inside it does not end the
        // parameter. A backslash is dropped and the character after it kept, so an escaped quote
        // does not close the value.
        if (i < contentType.size() && contentType[i] == '"') {
            ++i;
            while (i < contentType.size() && contentType[i] != '"') {
                if (contentType[i] == '\\' && i + 1 < contentType.size())
                    ++i;
                value += contentType[i++];
            }
            if (i < contentType.size())
                ++i; // the closing quote
            // Text between the closing quote and the next ';' is skipped. With no further ';' i
            // becomes npos, which ends the loop.
            i = contentType.find(';', i);
        } else {
            const size_t end = contentType.find(';', i);
            value = std::string(Trimmed(contentType.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end;
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

[[noreturn]] void BadContentType(std::string_view contentType, const std::string& why)
{
    throw TArchiveError(TArchiveError::TKind::Protocol,
                        "the answer's Content-Type \"" + std::string(contentType.substr(0, 200)) + "\" " + why);
}

// RFC 2046 5.1.1: bcharsnospace := DIGIT / ALPHA / "'" / "(" / ")" / "+" / "_" / "," / "-" / "." /
// "/" / ":" / "=" / "?"; a space may stand inside but not at the end.
bool BoundaryChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("'()+_,-./:=? ", c) != nullptr;
}

} // namespace

std::string TMultipartReader::TPart::Header(std::string_view lowerName) const
{
    // Names were lowered by ParseHeaders, so a plain comparison is enough, provided the caller
    // passes lower case. Of repeated fields the first one wins.
    for (const auto& [name, value] : Headers)
        if (name == lowerName)
            return value;
    return {};
}

std::string TMultipartReader::BoundaryOf(std::string_view contentType)
{
    std::string mediaType;
    const auto parameters = Parameters(contentType, mediaType);
    if (!mediaType.starts_with("multipart/"))
        BadContentType(contentType, "is not multipart");
    // The first boundary parameter decides. Its value keeps its case, unlike the name, because the
    // delimiter search compares bytes exactly.
    for (const auto& [name, value] : parameters) {
        if (name != "boundary")
            continue;
        // The empty test has to come first, since back() on an empty string is undefined. Only a
        // quoted value can still end in a space here, as an unquoted one was trimmed.
        if (value.empty() || value.size() > kMaxBoundary || value.back() == ' '
            || !std::all_of(value.begin(), value.end(), BoundaryChar))
            BadContentType(contentType, "declares a boundary RFC 2046 does not allow");
        return value;
    }
    BadContentType(contentType, "declares no boundary");
}

std::string TMultipartReader::TypeOf(std::string_view contentType)
{
    std::string mediaType;
    for (const auto& [name, value] : Parameters(contentType, mediaType))
        if (name == "type")
            return Lower(value);
    return {};
}

// FDelimiter is built from the member FBoundary, not from the moved-from parameter, which relies
// on FBoundary being declared before it. The boundary is taken as given; its checks are in
// BoundaryOf.
TMultipartReader::TMultipartReader(std::string boundary, TLimits limits)
    : FBoundary(std::move(boundary)), FDelimiter("\r\n--" + FBoundary), FLimits(limits)
{
    // The first delimiter may open the body without a line end before it: one is put in front so
    // that every delimiter is found the same way.
    FBuffer = {'\r', '\n'};
}

void TMultipartReader::Fail(const std::string& why) const
{
    throw TArchiveError(TArchiveError::TKind::Protocol, "the multipart body " + why);
}

void TMultipartReader::Feed(std::span<const std::uint8_t> chunk, const TPartHandler& onPart)
{
    if (FState == TState::Epilogue || chunk.empty())
        return;
    // The bytes already read are dropped once they are the larger part of the buffer, so that a
    // part arriving in many chunks is moved a bounded number of times.
    if (FStart > 0 && FStart >= FBuffer.size() / 2) {
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FStart));
        FStart = 0;
    }
    // Growing the vector may move its storage, so the state methods work out their data pointer
    // afresh on each call and keep only offsets between calls.
    FBuffer.insert(FBuffer.end(), chunk.begin(), chunk.end());
    while (FState != TState::Epilogue && Step(onPart)) {
    }
    // ReadDelimiterLineEnd leaves the closing "--" unconsumed; it goes here with the rest of the
    // buffer, and the memory is released even if the reader lives on.
    if (FState == TState::Epilogue) {
        FBuffer.clear();
        FBuffer.shrink_to_fit();
        FStart = 0;
    }
}

bool TMultipartReader::Step(const TPartHandler& onPart)
{
    switch (FState) {
    case TState::Preamble: return ReadPreamble();
    case TState::AfterDelimiter: return ReadDelimiterLineEnd();
    case TState::Headers: return ReadHeaderBlock();
    case TState::Body: return ReadBody(onPart);
    case TState::Epilogue: return false;
    }
    return false;
}

// Both from and the result are offsets from FStart, not from the start of FBuffer.
size_t TMultipartReader::FindUnread(std::string_view what, size_t from) const
{
    const std::uint8_t* data = FBuffer.data() + FStart;
    const size_t available = FBuffer.size() - FStart;
    // Also keeps the unsigned subtraction below from wrapping round.
    if (from >= available)
        return std::string::npos;
    const void* hit = ::memmem(data + from, available - from, what.data(), what.size());
    return hit ? static_cast<size_t>(static_cast<const std::uint8_t*>(hit) - data) : std::string::npos;
}

size_t TMultipartReader::RescanFrom() const
{
    // The bytes searched in vain, less those that may begin a delimiter completed by the next chunk.
    const size_t available = FBuffer.size() - FStart;
    // With a 7-byte delimiter and 20 unread bytes the next search starts at 14: a delimiter
    // starting at 13 would have ended at byte 19 and been found, while one starting at 14 still
    // lacks a byte.
    return available >= FDelimiter.size() ? available - FDelimiter.size() + 1 : 0;
}

bool TMultipartReader::ReadPreamble()
{
    const size_t available = FBuffer.size() - FStart;
    // A limit is judged by where the delimiter starts, so that it holds the same whatever the
    // chunks: without one in sight, only once no delimiter can start within the limit.
    const size_t at = FindUnread(FDelimiter, FScanned);
    // Offsets here include the line end the constructor put in front, so a delimiter that opens
    // the body is found at 0.
    if (at == std::string::npos ? available > FLimits.MaxPreambleBytes + FDelimiter.size()
                                : at > FLimits.MaxPreambleBytes)
        Fail("holds no delimiter with the boundary \"" + FBoundary + "\" its Content-Type declares");
    if (at == std::string::npos) {
        FScanned = RescanFrom();
        return false;
    }
    FStart += at + FDelimiter.size();
    FScanned = 0;
    FState = TState::AfterDelimiter;
    return true;
}

bool TMultipartReader::ReadDelimiterLineEnd()
{
    const std::uint8_t* data = FBuffer.data() + FStart;
    const size_t available = FBuffer.size() - FStart;
    // Two bytes are needed to tell a closing "--" from the start of a line end, so a chunk that
    // stops after one '-' waits for the next.
    if (available < 2)
        return false;
    if (data[0] == '-' && data[1] == '-') {
        FState = TState::Epilogue;
        return false;
    }
    size_t i = 0;
    // The loop may count one byte past kMaxPadding: 1024 blanks are accepted, and the 1025th makes
    // the check below fail. Nothing is consumed until the line end is complete, so the blanks are
    // counted again on the next call.
    while (i < available && i <= kMaxPadding && (data[i] == ' ' || data[i] == '\t'))
        ++i;
    if (i > kMaxPadding)
        Fail("has a delimiter line that does not end");
    if (available - i < 2)
        return false;
    if (data[i] != '\r' || data[i + 1] != '\n')
        Fail("has text after a delimiter where its line should end");
    FStart += i + 2;
    FState = TState::Headers;
    return true;
}

bool TMultipartReader::ReadHeaderBlock()
{
    const std::uint8_t* data = FBuffer.data() + FStart;
    const size_t available = FBuffer.size() - FStart;
    size_t blockEnd = 0; // the header block's length
    size_t skip = 0;     // and the bytes that end it
    // An empty header block is a lone line end, which the search for a double one would miss or,
    // worse, find later inside the body.
    if (available >= 2 && data[0] == '\r' && data[1] == '\n') {
        skip = 2; // no header fields
    } else {
        const size_t at = FindUnread("\r\n\r\n", FScanned);
        if (at == std::string::npos) {
            // The end marker is 4 bytes long, so with a limit of 16384 one starting right at the
            // limit is complete at 16388 bytes. Beyond that the block is too long wherever its end
            // lies.
            if (available > FLimits.MaxHeaderBytes + 4)
                Fail("has a part whose header fields exceed " + std::to_string(FLimits.MaxHeaderBytes) + " bytes");
            // The last three bytes may be the beginning of the four-byte end marker, so they are
            // searched again.
            FScanned = available >= 3 ? available - 3 : 0;
            return false;
        }
        blockEnd = at;
        skip = at + 4;
    }
    if (blockEnd > FLimits.MaxHeaderBytes)
        Fail("has a part whose header fields exceed " + std::to_string(FLimits.MaxHeaderBytes) + " bytes");
    ParseHeaders(std::string_view(reinterpret_cast<const char*>(data), blockEnd));
    FStart += skip;
    FScanned = 0;
    FState = TState::Body;
    return true;
}

bool TMultipartReader::ReadBody(const TPartHandler& onPart)
{
    const std::uint8_t* data = FBuffer.data() + FStart;
    const size_t available = FBuffer.size() - FStart;
    const size_t at = FindUnread(FDelimiter, FScanned);
    if (at == std::string::npos) {
        if (available > FLimits.MaxPartBytes + FDelimiter.size())
            Fail("has a part larger than " + std::to_string(FLimits.MaxPartBytes) + " bytes");
        // Fails early instead of buffering up to MaxPartBytes. With a Content-Length of 10 and a
        // 7-byte delimiter, 17 unread bytes must hold the delimiter at offset 10; if none was
        // found, the part runs on.
        if (FDeclaredLength >= 0 && available >= static_cast<size_t>(FDeclaredLength) + FDelimiter.size())
            Fail("has a part longer than its Content-Length of " + std::to_string(FDeclaredLength) + " bytes");
        FScanned = RescanFrom();
        return false;
    }
    if (at > FLimits.MaxPartBytes)
        Fail("has a part larger than " + std::to_string(FLimits.MaxPartBytes) + " bytes");
    // The delimiter's own leading line end is not part of the body, so at is the exact body length
    // to compare.
    if (FDeclaredLength >= 0 && at != static_cast<size_t>(FDeclaredLength))
        Fail(std::string("has a part ") + (at > static_cast<size_t>(FDeclaredLength) ? "longer" : "shorter")
             + " than its Content-Length of " + std::to_string(FDeclaredLength) + " bytes");
    FPart.Body = std::span<const std::uint8_t>(data, at);
    ++FParts;
    // The part is consumed before the handler runs, so that a handler that throws leaves the
    // reader where a second call would not read the part again.
    FStart += at + FDelimiter.size();
    FScanned = 0;
    FState = TState::AfterDelimiter;
    // The body still points into FBuffer, so the handler must not call Feed on this reader, which
    // could move those bytes. The part is cleared afterwards so that no stale view remains.
    onPart(FPart);
    FPart = TPart{};
    return true;
}

void TMultipartReader::ParseHeaders(std::string_view block)
{
    // Both are reset for each part, or a part without a Content-Length would be held to the length
    // of the one before.
    FPart = TPart{};
    FDeclaredLength = -1;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find("\r\n", pos);
        // The block comes without its final line end, so the last line runs to the end of the
        // block; pos then passes block.size() and the loop stops.
        if (end == std::string_view::npos)
            end = block.size();
        const std::string_view line = block.substr(pos, end - pos);
        pos = end + 2;
        // "A: 1" followed by the line "  2" gives the value "1 2". A blank-led first line has no
        // field to continue and is parsed as a field of its own.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !FPart.Headers.empty()) {
            std::string& value = FPart.Headers.back().second; // a folded line (RFC 5322 2.2.3)
            value.push_back(' ');
            value.append(Trimmed(line));
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            Fail("has a part header line without a field name");
        FPart.Headers.emplace_back(Lower(Trimmed(line.substr(0, colon))), std::string(Trimmed(line.substr(colon + 1))));
    }
    const std::string length = FPart.Header("content-length");
    if (!length.empty()) {
        unsigned long long value = 0;
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
        // The whole value must be digits: "12abc" stops before the end, and a sign or a number too
        // large for the type sets ec.
        if (ec != std::errc() || end != length.data() + length.size())
            Fail("has a part with the Content-Length \"" + length.substr(0, 40) + "\"");
        // Refuses the part on its declared size, before its body is buffered.
        if (value > FLimits.MaxPartBytes)
            Fail("has a part larger than " + std::to_string(FLimits.MaxPartBytes) + " bytes");
        FDeclaredLength = static_cast<long long>(value);
    }
}

void TMultipartReader::Finish() const
{
    // Fail does not return, so no case falls into the next. A body cut in the middle of its
    // closing "--" is still in AfterDelimiter and is reported as unclosed.
    switch (FState) {
    case TState::Epilogue: return;
    case TState::Preamble: Fail("holds no delimiter with the boundary \"" + FBoundary + "\" its Content-Type declares");
    case TState::Body:
    case TState::Headers: Fail("ends inside a part");
    case TState::AfterDelimiter: Fail("ends without its closing delimiter");
    }
}

} // namespace calyxa::archive
