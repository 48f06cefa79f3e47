// The multipart/related reader: bodies fed whole, byte by byte and in odd chunks give the same parts
// or the same error; every limit stops the read with a message.
#include "TArchiveError.h"
#include "TMultipartReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calyxa::archive {
namespace {

// What one read gave. Bodies and Types grow together, one entry for each part handed over, so the
// same index means the same part; parts taken before an error stay in the outcome.
struct TOutcome {
    std::vector<std::string> Bodies;
    std::vector<std::string> Types;
    std::string Error; // empty: read to its closing delimiter
};

// Feeds the body in slices of chunk bytes and turns a thrown error into text, so that a case can
// compare outcomes. The chunk must not be zero, or the loop would never advance.
TOutcome Read(const std::string& body, size_t chunk, const std::string& boundary = "B0und",
              TMultipartReader::TLimits limits = {})
{
    TOutcome out;
    try {
        TMultipartReader reader(boundary, limits);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
        // The last slice is cut to what is left: 10 bytes in chunks of 7 go in as 7 and 3. An
        // empty body never enters the loop, so its error has to come from Finish.
        for (size_t at = 0; at < body.size(); at += chunk)
            reader.Feed(std::span(bytes + at, std::min(chunk, body.size() - at)),
                        [&](const TMultipartReader::TPart& p) {
                            // Copied by pointer and length, so zero bytes survive and the outcome
                            // keeps nothing that points into the reader.
                            out.Bodies.emplace_back(reinterpret_cast<const char*>(p.Body.data()), p.Body.size());
                            out.Types.push_back(p.Header("content-type"));
                        });
        // Feed cannot know that no more bytes will follow, so a body that is merely cut short is
        // told here.
        reader.Finish();
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TArchiveError::TKind::Protocol);
        out.Error = e.what();
    }
    return out;
}

// The headers must bring their own line end, because the next one written is the blank line that
// closes them. The line end after the body belongs to the following delimiter: Part("a") has a
// body of one byte.
std::string Part(const std::string& body, const std::string& headers = "Content-Type: application/dicom\r\n")
{
    return "--B0und\r\n" + headers + "\r\n" + body + "\r\n";
}

// An empty Error means the body must read to its end with exactly these Parts; otherwise the
// message is what is compared. Limits comes last with a default, so most rows leave it out.
struct TCase {
    const char* Name;
    std::string Body;
    std::vector<std::string> Parts; // when it reads
    std::string Error;              // a part of the message when it fails
    TMultipartReader::TLimits Limits{};
};

TEST(TMultipartReader, PartsAndErrorsWhateverTheChunks)
{
    // The length is given because a plain literal would end at its first zero byte. The 14 bytes
    // also hold a near delimiter, "--B0un" without the "d", which the reader must give back as
    // content.
    const std::string binary("\0\r\n--B0un\r\n-\r\0", 14); // a delimiter's beginning inside a part
    // The rows with limits show when the reader gives up. A declared length of 100 over a limit of
    // 64 fails although the body is one byte, and with the limit's message, not the one for a
    // short part. The 200 header bytes and the 300 preamble bytes hold no line end, so a reader
    // that waited for one before checking would keep buffering.
    const std::vector<TCase> cases = {
        {"two parts", Part("first") + Part("second") + "--B0und--\r\n", {"first", "second"}, ""},
        {"preamble and epilogue", "ignored\r\n" + Part("a") + "--B0und--\r\nepilogue", {"a"}, ""},
        {"no line end after the close", Part("a") + "--B0und--", {"a"}, ""},
        {"padding after a delimiter", "--B0und  \t\r\nX: y\r\n\r\nbody\r\n--B0und--", {"body"}, ""},
        {"no header fields", "--B0und\r\n\r\nbare\r\n--B0und--", {"bare"}, ""},
        {"an empty part", Part("") + "--B0und--", {""}, ""},
        {"binary body", Part(binary) + "--B0und--", {binary}, ""},
        {"Content-Length agrees", Part("12345", "Content-Length: 5\r\n") + "--B0und--", {"12345"}, ""},
        {"no part", "--B0und--\r\n", {}, ""},
        {"wrong boundary", "--Other\r\n\r\nx\r\n--Other--\r\n", {}, "no delimiter with the boundary \"B0und\""},
        {"empty body", "", {}, "no delimiter"},
        {"cut in a part", Part("a") + "--B0und\r\n\r\nhalf", {"a"}, "ends inside a part"},
        {"cut in the headers", "--B0und\r\nContent-Ty", {}, "ends inside a part"},
        {"no closing delimiter", Part("a") + "--B0und", {"a"}, "without its closing delimiter"},
        {"text after a delimiter", "--B0undX\r\n\r\nx\r\n--B0und--", {}, "text after a delimiter"},
        {"header line without a name", "--B0und\r\n: x\r\n\r\nx\r\n--B0und--", {}, "without a field name"},
        {"part longer than its Content-Length",
         Part("123456789", "Content-Length: 3\r\n") + "--B0und--",
         {},
         "longer than its Content-Length of 3 bytes"},
        {"part shorter than its Content-Length",
         Part("12", "Content-Length: 3\r\n") + "--B0und--",
         {},
         "shorter than its Content-Length of 3 bytes"},
        {"a Content-Length that is no number",
         Part("1", "Content-Length: 1x\r\n") + "--B0und--",
         {},
         "Content-Length \"1x\""},
        {"a part over the limit",
         Part(std::string(100, 'x')) + "--B0und--",
         {},
         "larger than 64 bytes",
         {.MaxPartBytes = 64}},
        {"a declared length over the limit",
         Part("x", "Content-Length: 100\r\n") + "--B0und--",
         {},
         "larger than 64 bytes",
         {.MaxPartBytes = 64}},
        {"endless headers",
         "--B0und\r\n" + std::string(200, 'h'),
         {},
         "header fields exceed 100 bytes",
         {.MaxHeaderBytes = 100}},
        {"an endless preamble", std::string(300, 'p'), {}, "no delimiter", {.MaxPreambleBytes = 100}},
    };
    for (const TCase& c : cases) {
        // Single bytes split every delimiter and line end across calls. Seven is the length of
        // "--B0und", so slices fall at changing places in the lines around it. The last size is
        // larger than any body here and feeds it whole.
        for (const size_t chunk : {size_t(1), size_t(7), size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.Name) + ", chunks of " + std::to_string(chunk));
            const TOutcome out = Read(c.Body, chunk, "B0und", c.Limits);
            if (c.Error.empty()) {
                EXPECT_EQ(out.Error, "");
                EXPECT_EQ(out.Bodies, c.Parts);
            } else {
                // Only a piece of the message is looked for, so its wording can change around that
                // piece, but "multipart body" has to be in each one.
                EXPECT_NE(out.Error.find(c.Error), std::string::npos) << out.Error;
                EXPECT_NE(out.Error.find("multipart body"), std::string::npos) << out.Error;
            }
        }
    }
}

// The field name is found whatever its case, the spaces before the value go, and the space inside
// it before the semicolon stays. The folded field after it must not spill into the type or break
// the part.
TEST(TMultipartReader, HeadersOfAPart)
{
    const TOutcome out = Read(
        "--B0und\r\nCONTENT-TYPE:  application/dicom ; transfer-syntax=1.2\r\nX-Folded: a\r\n b\r\n\r\n"
        "x\r\n--B0und--",
        3);
    ASSERT_EQ(out.Error, "");
    // Asserted, since indexing Types below would be undefined with no part read.
    ASSERT_EQ(out.Types.size(), 1u);
    EXPECT_EQ(out.Types[0], "application/dicom ; transfer-syntax=1.2");
}

TEST(TMultipartReader, StopsReadingAtTheClosingDelimiter)
{
    TMultipartReader reader("B0und");
    int parts = 0;
    const std::string body = Part("a") + "--B0und--\r\n";
    reader.Feed(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                [&](const TMultipartReader::TPart&) { ++parts; });
    EXPECT_TRUE(reader.Done());
    // A well-formed part, so a reader that went on past the close would count it and parts would
    // be 2.
    const std::string more = Part("after");
    reader.Feed(std::span(reinterpret_cast<const std::uint8_t*>(more.data()), more.size()),
                [&](const TMultipartReader::TPart&) { ++parts; });
    EXPECT_EQ(parts, 1);
    EXPECT_NO_THROW(reader.Finish());
}

TEST(TMultipartReader, BoundaryFromTheContentType)
{
    EXPECT_EQ(TMultipartReader::BoundaryOf("multipart/related; type=\"application/dicom\"; boundary=abc-123"),
              "abc-123");
    // The quotes go but the space and colon inside them stay; the media type matches in any case,
    // and no space is needed after a semicolon.
    EXPECT_EQ(TMultipartReader::BoundaryOf("Multipart/Related;boundary=\"a b:c\";type=application/dicom"), "a b:c");
    EXPECT_EQ(TMultipartReader::TypeOf("multipart/related; type=\"Application/DICOM\"; boundary=x"),
              "application/dicom");
    // A missing type is an empty answer, while a missing boundary, below, is an error: without it
    // the body cannot be split.
    EXPECT_EQ(TMultipartReader::TypeOf("multipart/related; boundary=x"), "");
    // The last boundary has 71 characters, one more than RFC 2046 allows. The quoted one is
    // refused for its trailing space alone, as inner spaces are accepted above.
    const struct {
        const char* ContentType;
        const char* Error;
    } bad[] = {
        {"multipart/related; type=\"application/dicom\"", "declares no boundary"},
        {"application/dicom", "is not multipart"},
        {"", "is not multipart"},
        {"multipart/related; boundary=", "a boundary RFC 2046 does not allow"},
        {"multipart/related; boundary=\"ends in a space \"", "a boundary RFC 2046 does not allow"},
        {"multipart/related; boundary=semi\x01", "a boundary RFC 2046 does not allow"},
        {"multipart/related; boundary=0123456789012345678901234567890123456789012345678901234567890123456789x",
         "a boundary RFC 2046 does not allow"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.ContentType);
        try {
            TMultipartReader::BoundaryOf(b.ContentType);
            // Adds a failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), TArchiveError::TKind::Protocol);
            EXPECT_NE(std::string(e.what()).find(b.Error), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace calyxa::archive
