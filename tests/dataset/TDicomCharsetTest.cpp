// The character-set decoder's ISO 2022 escapes to the single-byte sets (PS3.5 6.1.2.5.3, PS3.3
// C.12.1.1.2): each escape switches the G1 set for the bytes that follow it. The expected
// characters come from Python's codecs (iso8859_N, tis_620); each row's bytes decode to its
// characters in its own set and in no other set of the table, so a wrong or missing escape shows.
#include "TDicomCharset.h"

#include <gtest/gtest.h>

#include <string>

namespace calyxa {
namespace {

TEST(TDicomCharset, EscapesToSingleByteSets)
{
    struct Case {
        const char* escape; // the bytes after ESC
        const char* bytes;  // the G1 bytes after the escape
        const char* utf8;   // what they are in that set
    } const cases[] = {
        {"-A", "\xA4\xD0", "¤Ð"}, // ISO-IR 100, Latin-1: U+00A4 U+00D0
        {"-B", "\xC3", "Ă"},      // ISO-IR 101, Latin-2: U+0102
        {"-C", "\xC6", "Ĉ"},      // ISO-IR 109, Latin-3: U+0108
        {"-D", "\xC0", "Ā"},      // ISO-IR 110, Latin-4: U+0100
        {"-F", "\xE1", "α"},      // ISO-IR 126, Greek: U+03B1
        {"-G", "\xC7", "ا"},      // ISO-IR 127, Arabic: U+0627
        {"-H", "\xE0", "א"},      // ISO-IR 138, Hebrew: U+05D0
        {"-L", "\xC0", "Р"},      // ISO-IR 144, Cyrillic: U+0420
        {"-M", "\xD0", "Ğ"},      // ISO-IR 148, Latin-5: U+011E
        {"-T", "\xC1", "ม"},      // ISO-IR 166, Thai: U+0E21
        {"-b", "\xA4\xC0", "€À"}, // ISO-IR 203, Latin-9: U+20AC U+00C0
    };
    // From two starting G1 sets, so that no escape passes by naming the set already in use.
    for (const char* start : {"ISO 2022 IR 6\\ISO 2022 IR 100", "ISO 2022 IR 144"}) {
        const TDicomCharset charset(start);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(start) + ", ESC " + c.escape);
            const std::string value = std::string("Ab\x1B") + c.escape + c.bytes + "z";
            EXPECT_EQ(charset.ToUtf8(value), std::string("Ab") + c.utf8 + "z");
        }
    }
}

} // namespace
} // namespace calyxa
