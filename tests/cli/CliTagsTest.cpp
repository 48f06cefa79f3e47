// calyxa-cli tags: the listing (names, trimmed values, indented sequences, text in the file's
// character set) and --json against DCMTK's dcm2json on every test file it converts (the two
// parsed and compared, not their text).
#include "RunCli.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace calyxa {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TCliRun;

fs::path Data(const char* rel) { return fs::path(CALYXA_TESTDATA) / rel; }

// Standard output of a shell command; ok false when it did not exit 0.
std::string RunShell(const std::string& command, bool& ok)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ok = false;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ok = ::pclose(p) == 0;
    return out;
}

// In implicit VR a private element's VR comes from its creator's dictionary, which DCMTK has for
// some creators and calyxa does not (it reads them as UN): such elements are not compared.
bool gSkipPrivate = false;
bool SkipPrivate(const QString& key)
{
    return gSkipPrivate && key.size() == 8 && (key.left(4).toUInt(nullptr, 16) & 1)
        && key.mid(4).toUInt(nullptr, 16) >= 0x1000;
}

// Where two JSON values differ ("" when equal); numbers compared to 1e-6 relative (FL values are
// printed to a float's precision).
std::string Difference(const QJsonValue& a, const QJsonValue& b, const std::string& path)
{
    if (a.isDouble() && b.isDouble()) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return std::abs(x - y) <= 1e-6 * std::max(1.0, std::abs(x))
            ? ""
            : path + ": " + std::to_string(x) + " / " + std::to_string(y);
    }
    if (a.type() != b.type())
        return path + ": of another type";
    if (a.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        for (auto it = x.begin(); it != x.end(); ++it) {
            if (SkipPrivate(it.key()))
                continue;
            if (!y.contains(it.key()))
                return path + "/" + it.key().toStdString() + ": missing";
            const std::string d = Difference(it.value(), y.value(it.key()), path + "/" + it.key().toStdString());
            if (!d.empty())
                return d;
        }
        for (auto it = y.begin(); it != y.end(); ++it)
            if (!SkipPrivate(it.key()) && !x.contains(it.key()))
                return path + "/" + it.key().toStdString() + ": extra";
        return "";
    }
    if (a.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size())
            return path + ": arrays of different length";
        for (qsizetype i = 0; i < x.size(); ++i) {
            const std::string d = Difference(x[i], y[i], path + "/" + std::to_string(i));
            if (!d.empty())
                return d;
        }
        return "";
    }
    return a == b
        ? ""
        : path + ": " + a.toVariant().toString().toStdString() + " / " + b.toVariant().toString().toStdString();
}

TEST(CliTags, JsonEqualsDcm2jsonOnEveryFileItConverts)
{
    bool have = false;
    RunShell("dcm2json --version >/dev/null 2>&1", have);
    if (!have)
        GTEST_SKIP() << "dcm2json (dcmtk) is not installed";
    int compared = 0;
    for (const char* folder : {"dicom/real", "dicom/generated", "charset"}) {
        for (const auto& entry : fs::directory_iterator(Data(folder))) {
            const fs::path file = entry.path();
            if (file.filename() == "image_dfl.dcm")
                continue; // a deflated data set: listed to its meta information only
            bool dcmtkOk = false;
            const std::string theirs = RunShell("dcm2json -q -fc '" + file.native() + "' 2>/dev/null", dcmtkOk);
            if (!dcmtkOk)
                continue; // dcm2json writes no JSON for encapsulated pixel data nor for broken files
            SCOPED_TRACE(file.native());
            bool implicitVR = false;
            RunShell("dcmdump -q '" + file.native() + "' 2>/dev/null | grep -q 'Little Endian Implicit'", implicitVR);
            gSkipPrivate = implicitVR;
            const TCliRun ours = RunCli({"tags", "--json", file.native()});
            EXPECT_EQ(ours.status, 0) << ours.err;
            QJsonParseError e1{}, e2{};
            const QJsonDocument a = QJsonDocument::fromJson(QByteArray::fromStdString(theirs), &e1);
            const QJsonDocument b = QJsonDocument::fromJson(QByteArray::fromStdString(ours.out), &e2);
            ASSERT_EQ(e2.error, QJsonParseError::NoError) << e2.errorString().toStdString();
            if (e1.error != QJsonParseError::NoError)
                continue; // dcm2json left text it could not convert as it was (not UTF-8): no JSON
            ++compared;
            EXPECT_EQ(Difference(a.object(), b.object(), ""), "");
        }
    }
    EXPECT_GE(compared, 30);
}

TEST(CliTags, ListingNamesValuesAndSequences)
{
    const TCliRun ct = RunCli({"tags", Data("dicom/real/CT_small.dcm").native()});
    EXPECT_EQ(ct.status, 0);
    EXPECT_NE(ct.out.find("(0002,0010) UI TransferSyntaxUID"), std::string::npos) << ct.out.substr(0, 600);
    EXPECT_NE(ct.out.find("20  1.2.840.10008.1.2.1\n"), std::string::npos) << "the padding is trimmed";
    EXPECT_NE(ct.out.find("(0028,0010) US Rows"), std::string::npos);
    EXPECT_NE(ct.out.find("  128\n"), std::string::npos);
    EXPECT_NE(ct.out.find("ORIGINAL\\PRIMARY\\AXIAL"), std::string::npos);

    const TCliRun nested = RunCli({"tags", Data("dicom/real/nested_priv_SQ.dcm").native()});
    EXPECT_EQ(nested.status, 0);
    EXPECT_NE(nested.out.find("(0001,0001) SQ"), std::string::npos) << nested.out;
    EXPECT_NE(nested.out.find("\n  (fffe,e000) item 1\n    (0001,0001) SQ"), std::string::npos) << nested.out;
    EXPECT_NE(nested.out.find("\n      (fffe,e000) item 1\n        (0001,0001) UN"), std::string::npos) << nested.out;
}

TEST(CliTags, TextInTheFilesCharacterSet)
{
    struct Case {
        const char* file;
        const char* name;
    } const cases[] = {
        {"chrFren.dcm", "Buc^Jérôme"},
        {"chrGerm.dcm", "Äneas^Rüdiger"},
        {"chrGreek.dcm", "Διονυσιος"},
        {"chrRuss.dcm", "Люкceмбypг"},
        {"chrArab.dcm", "قباني^لنزار"},
        {"chrHbrw.dcm", "שרון^דבורה"},
        {"chrX1.dcm", "Wang^XiaoDong=王^小東="},
        {"chrX2.dcm", "Wang^XiaoDong=王^小东="},
        {"chrH31.dcm", "Yamada^Tarou=山田^太郎=やまだ^たろう"},
        {"chrH32.dcm", "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
        {"chrI2.dcm", "Hong^Gildong=洪^吉洞=홍^길동"},
        {"chrKoreanMulti.dcm", "김희중"},
        {"chrJapMulti.dcm", "やまだ^たろう"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TCliRun r = RunCli({"tags", (Data("charset") / c.file).native()});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string(c.name) + "\n"), std::string::npos) << r.out;
    }
    // A sequence in a character set of its own.
    const TCliRun sq = RunCli({"tags", Data("charset/chrSQEncoding.dcm").native()});
    EXPECT_NE(sq.out.find("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"), std::string::npos) << sq.out;
}

TEST(CliTags, BrokenFilesAreListedToTheirFault)
{
    const TCliRun r = RunCli({"tags", Data("dicom/real/MR_truncated.dcm").native()});
    EXPECT_EQ(r.status, 65);
    EXPECT_NE(r.out.find("(0010,0010) PN PatientName"), std::string::npos);
    EXPECT_NE(r.err.find("past the end"), std::string::npos) << r.err;
    EXPECT_EQ(RunCli({"tags", "--json"}).status, 64);
}

} // namespace
} // namespace calyxa
