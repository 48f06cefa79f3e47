// Text of a data set in its Specific Character Set (0008,0005), to UTF-8: the single-byte sets
// ISO_IR 100 to 148, ISO_IR 13 and 166, ISO_IR 192 (UTF-8), GB18030 and GBK, and the ISO 2022
// code extensions (Japanese ISO 2022 IR 13 / 87 / 159, Korean ISO 2022 IR 149, Chinese ISO 2022
// IR 58, and the single-byte sets by escape), with the designations reset at every value and
// line delimiter (and at "^" and "=" in person names). Conversions go through the C library's
// iconv; bytes that do not decode become U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calyxa {

class TDicomCharset {
public:
    // The value of Specific Character Set as in the file (values split at "\"); empty: the
    // default repertoire.
    explicit TDicomCharset(std::string_view specificCharacterSet = {});

    std::string ToUtf8(std::string_view bytes, bool personName = false) const;

    // The iconv name of a defined term; empty for an unknown term.
    static std::string IconvName(std::string_view term);

private:
    enum class TSet { Ascii, Jis0201Roman, Jis0201Kana, Jis0208, Jis0212, Ksx1001, Gb2312, Single };
    struct TState {
        TSet G0 = TSet::Ascii;
        TSet G1 = TSet::Single;
        std::string G1Name = "ISO-8859-1"; // iconv name of a single-byte G1 set
    };
    static bool SameSets(const TState& a, const TState& b)
    {
        return a.G0 == b.G0 && a.G1 == b.G1 && a.G1Name == b.G1Name;
    }
    // A run of bytes in one state to UTF-8: G0's set for bytes below 0x80, G1's for the others
    // (PS3.5 6.1.2.5). A two-byte set goes to iconv with the escape sequence that designates it.
    static std::string RunToUtf8(const std::string& run, bool high, const TState& state);
    // The escape sequence after the ESC at bytes[i]: designates its set in st and moves i to its
    // last byte. False for a sequence of a set not known here (i stays).
    static bool TakeEscape(std::string_view bytes, size_t& i, TState& st);
    // A byte that ends a run of designations: CR, LF, FF, TAB, the value delimiter "\\", and "^"
    // and "=" in person names (not inside a two-byte set in G0).
    static bool IsDelimiter(unsigned char c, const TState& st, bool personName);

    std::vector<std::string> fTerms;
    bool fCodeExtensions = false; // ISO 2022
    std::string fSingle;          // the iconv name without code extensions
    TState fInitial;
};

} // namespace calyxa
