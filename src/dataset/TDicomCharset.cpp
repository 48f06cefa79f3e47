/*
 * Turns text bytes in a DICOM character set into UTF-8 through iconv. The constructor splits the
 * terms and settles the one iconv set used when no ISO 2022 term is present, and the initial G0
 * and G1 sets used otherwise. ToUtf8 then either converts the whole value at once or cuts it into
 * runs, with TakeEscape changing a local state and a delimiter resetting it. Both paths end in
 * Convert, which lets only well-formed UTF-8 out. Members are set in the constructor alone, so one
 * conversion leaves no state behind for the next.
 */
#include "TDicomCharset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace calyxa {

namespace {

// Strips spaces at both ends and NUL padding at the back, since IconvName compares terms exactly.
std::string Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' '))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return std::string(s);
}

// bytes from the iconv set `from` to UTF-8 as iconv makes it; undecodable bytes become U+FFFD one
// at a time.
std::string ConvertRaw(const char* from, std::string_view bytes)
{
    if (bytes.empty())
        return {};
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No such conversion here: plain ASCII stays, everything else is marked.
        std::string out;
        for (const char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string("\xEF\xBF\xBD");
        return out;
    }
    std::string out;
    std::string in(bytes);
    char* src = in.data();
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG means only that the buffer is full: iconv has already moved src and srcLeft
            // past what it converted, so the next pass goes on from there with an empty buffer.
            if (errno == E2BIG)
                continue;
            // An invalid or cut sequence: one byte is marked and skipped.
            out += "\xEF\xBF\xBD";
            ++src;
            --srcLeft;
            // Puts the descriptor back into its initial shift state, so the next call does not
            // start from whatever state the failed sequence left.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return out;
}

// Well-formed UTF-8 only (no code points above U+10FFFF, no surrogates, no overlong forms): every
// byte of anything else becomes U+FFFD. (iconv's "UTF-8" input lets some of these through.)
std::string WellFormed(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes, the top bits of the code point and
        // the smallest value that needs this length. A stray continuation byte, or 0xF8 and above,
        // matches no case and leaves n at 0, which fails below.
        size_t n = 0;
        uint32_t cp = 0;
        uint32_t lowest = 0;
        if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F, lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F, lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07, lowest = 0x10000;
        }
        bool ok = n > 0 && i + n < s.size();
        for (size_t k = 1; ok && k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // E2 82 AC gives 2, then 0x82, then 0x20AC, which is above 0x800 and kept. C0 80 gives 0,
        // below 0x80, so it is overlong; the loop then steps one byte and marks 80 as well.
        ok = ok && cp >= lowest && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(s, i, n + 1);
            i += n + 1;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string Convert(const char* from, std::string_view bytes) { return WellFormed(ConvertRaw(from, bytes)); }

} // namespace

// Matches the whole term, so the caller trims first. An empty term has its own entry, which leaves
// an empty result to mean an unknown term alone.
std::string TDicomCharset::IconvName(std::string_view term)
{
    static const std::pair<std::string_view, const char*> kTerms[] = {
        {"", "ISO-8859-1"}, // the default repertoire; bytes above 0x7F read leniently as Latin-1
        {"ISO_IR 6", "ISO-8859-1"},
        {"ISO 2022 IR 6", "ISO-8859-1"},
        {"ISO_IR 100", "ISO-8859-1"},
        {"ISO 2022 IR 100", "ISO-8859-1"},
        {"ISO_IR 101", "ISO-8859-2"},
        {"ISO 2022 IR 101", "ISO-8859-2"},
        {"ISO_IR 109", "ISO-8859-3"},
        {"ISO 2022 IR 109", "ISO-8859-3"},
        {"ISO_IR 110", "ISO-8859-4"},
        {"ISO 2022 IR 110", "ISO-8859-4"},
        {"ISO_IR 144", "ISO-8859-5"},
        {"ISO 2022 IR 144", "ISO-8859-5"},
        {"ISO_IR 127", "ISO-8859-6"},
        {"ISO 2022 IR 127", "ISO-8859-6"},
        {"ISO_IR 126", "ISO-8859-7"},
        {"ISO 2022 IR 126", "ISO-8859-7"},
        {"ISO_IR 138", "ISO-8859-8"},
        {"ISO 2022 IR 138", "ISO-8859-8"},
        {"ISO_IR 148", "ISO-8859-9"},
        {"ISO 2022 IR 148", "ISO-8859-9"},
        {"ISO_IR 203", "ISO-8859-15"},
        {"ISO 2022 IR 203", "ISO-8859-15"},
        {"ISO_IR 13", "SHIFT_JIS"},
        {"ISO 2022 IR 13", "SHIFT_JIS"},
        {"ISO_IR 166", "TIS-620"},
        {"ISO 2022 IR 166", "TIS-620"},
        {"ISO_IR 192", "UTF-8"},
        {"GB18030", "GB18030"},
        {"GBK", "GBK"},
        {"ISO 2022 IR 87", "ISO-2022-JP"},
        {"ISO 2022 IR 159", "ISO-2022-JP-2"},
        {"ISO 2022 IR 149", "EUC-KR"},
        {"ISO 2022 IR 58", "GB2312"},
    };
    for (const auto& [t, name] : kTerms)
        if (t == term)
            return name;
    return {};
}

TDicomCharset::TDicomCharset(std::string_view specificCharacterSet)
{
    size_t start = 0;
    // Adds at least one term, even for empty input, and keeps empty ones in place: "\ISO 2022 IR
    // 87" gives "" and "ISO 2022 IR 87", so the first value is the default repertoire while the
    // second turns the escapes on.
    for (;;) {
        const size_t bs = specificCharacterSet.find('\\', start);
        fTerms.push_back(Trim(
            specificCharacterSet.substr(start, bs == std::string_view::npos ? std::string_view::npos : bs - start)));
        if (bs == std::string_view::npos)
            break;
        start = bs + 1;
    }
    for (const std::string& t : fTerms)
        if (t.rfind("ISO 2022", 0) == 0)
            fCodeExtensions = true;
    const std::string first = fTerms.empty() ? std::string() : fTerms.front();
    fSingle = IconvName(first);
    if (fSingle.empty())
        fSingle = "ISO-8859-1";
    // The sets in use before any escape: G0 ASCII (JIS X 0201 roman for IR 13), G1 from the
    // first value.
    if (first == "ISO 2022 IR 13" || first == "ISO_IR 13") {
        fInitial.G0 = TSet::Jis0201Roman;
        fInitial.G1 = TSet::Jis0201Kana;
    } else if (first == "ISO 2022 IR 149") {
        fInitial.G1 = TSet::Ksx1001;
    } else if (first == "ISO 2022 IR 58") {
        fInitial.G1 = TSet::Gb2312;
    } else {
        fInitial.G1 = TSet::Single;
        // UTF-8 and the 7-bit ISO-2022 names cannot decode the single high bytes of a G1 run, so
        // Latin-1 is used for them; a first term of ISO 2022 IR 87 starts this way.
        fInitial.G1Name = fSingle == "UTF-8" || fSingle.rfind("ISO-2022", 0) == 0 ? "ISO-8859-1" : fSingle;
    }
}

std::string TDicomCharset::RunToUtf8(const std::string& run, bool high, const TState& state)
{
    if (!high) {
        // The run holds only character bytes, as ToUtf8 has taken the escapes out. ISO-2022-JP
        // begins in ASCII, so the designation is put back in front, and the closing escape returns
        // to ASCII at the end.
        switch (state.G0) {
        case TSet::Jis0208: return Convert("ISO-2022-JP", "\x1b$B" + run + "\x1b(B");
        case TSet::Jis0212: return Convert("ISO-2022-JP-2", "\x1b$(D" + run + "\x1b(B");
        case TSet::Jis0201Roman: return Convert("SHIFT_JIS", run);
        default: return Convert("ISO-8859-1", run);
        }
    }
    switch (state.G1) {
    case TSet::Jis0201Kana: return Convert("SHIFT_JIS", run);
    case TSet::Ksx1001: return Convert("EUC-KR", run);
    case TSet::Gb2312: return Convert("GB2312", run);
    default: return Convert(state.G1Name.c_str(), run);
    }
}

bool TDicomCharset::TakeEscape(std::string_view bytes, size_t& i, TState& st)
{
    const std::string_view rest = bytes.substr(i + 1);
    // On a match i ends on the last byte of the sequence, and the caller's ++i steps past it: with
    // ESC at 4, "$B" moves i to 6 and reading goes on at 7. A sequence cut off by the end of the
    // bytes does not match.
    const auto take = [&](std::string_view seq) {
        if (rest.substr(0, seq.size()) != seq)
            return false;
        i += seq.size();
        return true;
    };
    // The escape sequences of the code extensions (PS3.3 C.12.1.1.2, Tables C.12-3 and C.12-4).
    static const std::pair<std::string_view, const char*> kSingleG1[] = {
        {"-A", "ISO-8859-1"}, {"-B", "ISO-8859-2"}, {"-C", "ISO-8859-3"}, {"-D", "ISO-8859-4"},
        {"-L", "ISO-8859-5"}, {"-G", "ISO-8859-6"}, {"-F", "ISO-8859-7"}, {"-H", "ISO-8859-8"},
        {"-M", "ISO-8859-9"}, {"-T", "TIS-620"},    {"-b", "ISO-8859-15"}};
    if (take("(B"))
        st.G0 = TSet::Ascii;
    else if (take("(J"))
        st.G0 = TSet::Jis0201Roman;
    else if (take(")I"))
        st.G1 = TSet::Jis0201Kana;
    else if (take("$B") || take("$@"))
        st.G0 = TSet::Jis0208;
    else if (take("$(D"))
        st.G0 = TSet::Jis0212;
    else if (take("$)C"))
        st.G1 = TSet::Ksx1001;
    else if (take("$)A"))
        st.G1 = TSet::Gb2312;
    else {
        for (const auto& [seq, name] : kSingleG1) {
            if (take(seq)) {
                st.G1 = TSet::Single;
                st.G1Name = name;
                return true;
            }
        }
        return false;
    }
    return true;
}

bool TDicomCharset::IsDelimiter(unsigned char c, const TState& st, bool personName)
{
    // Inside a two-byte set in G0 the bytes of "^", "=" and "\\" are halves of characters.
    const bool twoByteG0 = st.G0 == TSet::Jis0208 || st.G0 == TSet::Jis0212;
    return c == '\r' || c == '\n' || c == '\f'
        || (!twoByteG0 && (c == '\t' || c == '\\' || (personName && (c == '^' || c == '='))));
}

std::string TDicomCharset::ToUtf8(std::string_view bytes, bool personName) const
{
    if (!fCodeExtensions)
        return fSingle == "UTF-8" ? Convert("UTF-8", bytes) : Convert(fSingle.c_str(), bytes);

    // Bytes in runs of one state and one half of the code table, each converted as a whole.
    std::string out;
    TState st = fInitial;
    std::string run;
    bool runHigh = false;
    TState runState = st;
    const auto flush = [&] {
        if (!run.empty())
            out += RunToUtf8(run, runHigh, runState);
        run.clear();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            // The pending run goes out before the escape is handled, so a mark for an unknown
            // escape lands after the text that precedes it. In that case i stays on the ESC and
            // the bytes behind it are read as text.
            flush();
            if (!TakeEscape(bytes, i, st))
                out += "\xEF\xBF\xBD"; // an escape of a set not known here
            continue;
        }
        if (IsDelimiter(c, st, personName)) {
            // The designations return to the initial ones at each delimiter (PS3.5 6.1.2.5.3).
            flush();
            out += static_cast<char>(c);
            st = fInitial;
            continue;
        }
        const bool high = c >= 0x80;
        // A change between low and high bytes ends a run, since the halves use different sets.
        // With Ksx1001 in G1, 41 B0 A1 becomes the run 41 through G0 and the run B0 A1 through
        // EUC-KR, which keeps both bytes of the character together.
        if (!run.empty() && (high != runHigh || !SameSets(runState, st)))
            flush();
        if (run.empty()) {
            runHigh = high;
            runState = st;
        }
        run += static_cast<char>(c);
    }
    flush();
    return out;
}

} // namespace calyxa
