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

    std::vector<std::string> fTerms;
    bool fCodeExtensions = false; // ISO 2022
    std::string fSingle;          // the iconv name without code extensions
    TState fInitial;
};

} // namespace calyxa
