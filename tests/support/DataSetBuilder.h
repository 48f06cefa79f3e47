// Builds small DICOM data sets byte by byte for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calyxa::test {

enum class TSyntax { ExplicitLE, ImplicitLE, ExplicitBE };

class DataSetBuilder {
public:
    explicit DataSetBuilder(TSyntax syntax = TSyntax::ExplicitLE) : fSyntax(syntax) { }

    // 128-byte preamble, "DICM" and a (0002,0010) transfer syntax element.
    DataSetBuilder& Meta(std::string_view transferSyntax)
    {
        fBytes.assign(128, 0);
        Raw("DICM");
        const TSyntax keep = fSyntax;
        fSyntax = TSyntax::ExplicitLE;
        std::string ts(transferSyntax);
        if (ts.size() % 2)
            ts.push_back('\0');
        Element(0x0002, 0x0010, "UI", ts);
        fSyntax = keep;
        return *this;
    }

    // One element; the VR is written in explicit syntaxes and left out in the implicit one.
    DataSetBuilder& Element(uint16_t group, uint16_t element, std::string_view vr, std::string_view value)
    {
        const bool be = fSyntax == TSyntax::ExplicitBE && group != 0x0002;
        U16(group, be);
        U16(element, be);
        const auto len = static_cast<uint32_t>(value.size());
        if (fSyntax == TSyntax::ImplicitLE && group != 0x0002) {
            U32(len, be);
        } else if (LongLength(vr)) {
            Raw(vr);
            U16(0, be);
            U32(len, be);
        } else {
            Raw(vr);
            U16(static_cast<uint16_t>(len), be);
        }
        Raw(value);
        return *this;
    }

    // The VRs of an explicit header with 2 reserved bytes and a 4-byte length (PS3.5 7.1.2,
    // Table 7.1-1), written out here rather than taken from the reader under test.
    static bool LongLength(std::string_view vr)
    {
        for (const std::string_view v : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
            if (vr == v)
                return true;
        return false;
    }

    DataSetBuilder& US(uint16_t group, uint16_t element, uint16_t v)
    {
        const bool be = fSyntax == TSyntax::ExplicitBE && group != 0x0002;
        std::string b(2, '\0');
        b[be ? 1 : 0] = static_cast<char>(v & 0xFF);
        b[be ? 0 : 1] = static_cast<char>(v >> 8);
        return Element(group, element, "US", b);
    }

    DataSetBuilder& Text(uint16_t group, uint16_t element, std::string_view vr, std::string value)
    {
        if (value.size() % 2)
            value.push_back(' ');
        return Element(group, element, vr, value);
    }

    // The image attributes of a grey or colour image.
    DataSetBuilder& Image(int rows, int cols, int bitsStored, int samples = 1, int pixelRep = 0)
    {
        US(0x0028, 0x0002, static_cast<uint16_t>(samples));
        US(0x0028, 0x0010, static_cast<uint16_t>(rows));
        US(0x0028, 0x0011, static_cast<uint16_t>(cols));
        US(0x0028, 0x0100, static_cast<uint16_t>(bitsStored > 8 ? 16 : 8));
        US(0x0028, 0x0101, static_cast<uint16_t>(bitsStored));
        US(0x0028, 0x0103, static_cast<uint16_t>(pixelRep));
        return *this;
    }

    // Pixel data (7FE0,0010) with a defined length, OW for 16-bit samples given in host order.
    DataSetBuilder& Pixels16(const std::vector<uint16_t>& samples)
    {
        const bool be = fSyntax == TSyntax::ExplicitBE;
        std::string b;
        for (uint16_t s : samples) {
            b.push_back(static_cast<char>(be ? s >> 8 : s & 0xFF));
            b.push_back(static_cast<char>(be ? s & 0xFF : s >> 8));
        }
        return Element(0x7FE0, 0x0010, "OW", b);
    }

    DataSetBuilder& Pixels8(const std::vector<uint8_t>& bytes)
    {
        return Element(0x7FE0, 0x0010, "OB", std::string(bytes.begin(), bytes.end()));
    }

    DataSetBuilder& Raw(std::string_view s)
    {
        fBytes.insert(fBytes.end(), s.begin(), s.end());
        return *this;
    }

    DataSetBuilder& U16(uint16_t v, bool be = false)
    {
        if (be) {
            fBytes.push_back(static_cast<uint8_t>(v >> 8));
            fBytes.push_back(static_cast<uint8_t>(v));
        } else {
            fBytes.push_back(static_cast<uint8_t>(v));
            fBytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }

    DataSetBuilder& U32(uint32_t v, bool be = false)
    {
        for (int i = 0; i < 4; ++i)
            fBytes.push_back(static_cast<uint8_t>(v >> (be ? 24 - 8 * i : 8 * i)));
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return fBytes; }

private:
    TSyntax fSyntax;
    std::vector<uint8_t> fBytes;
};

} // namespace calyxa::test
