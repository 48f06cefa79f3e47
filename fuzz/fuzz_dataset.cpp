// The data set tree of calyxa-cli tags and the tags panel: any bytes read as a file, every element
// then written as text (in the character set of its data set) and the whole as DICOM JSON; the
// JSON must come out, and its text must be valid UTF-8.
#include "FuzzSupport.h"
#include "TDataSetTree.h"
#include "TDicomJson.h"
#include "TTagValues.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace calyxa;

namespace {

bool ValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + static_cast<size_t>(n) >= s.size())
            return false;
        uint32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const uint32_t lowest = n == 0 ? 0 : n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

void Walk(const TDataSetNode& set, bool little, const TDicomCharset& inherited)
{
    const TDicomCharset charset = TTagValues::CharsetOf(set, inherited);
    for (const TDataElementNode& e : set.Elements) {
        if (!ValidUtf8(TTagValues::Display(e, little, charset, 120)))
            __builtin_trap();
        for (const TDataSetNode& item : e.Items)
            Walk(item, little, charset);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TDataSetTree tree = TDataSetTree::Read(std::span<const uint8_t>(data, size));
    Walk(tree.Meta, true, TDicomCharset());
    Walk(tree.DataSet, tree.LittleEndian, TDicomCharset());
    const std::string json = TDicomJson::Write(tree);
    if (json.empty() || json.front() != '{' || !ValidUtf8(json))
        __builtin_trap();
    return 0;
}
