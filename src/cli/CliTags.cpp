// calyxa-cli tags FILE [--json]: the data elements of a DICOM file, one a line with their names
// and values, sequences indented; or the data set in the DICOM JSON model.
#include "CliCommands.h"
#include "DataDictionary.h"
#include "TCliContext.h"
#include "TDataSetTree.h"
#include "TDicomJson.h"
#include "TTagValues.h"

#include <cstdio>
#include <exception>
#include <string>

namespace calyxa::cli {

namespace {

void PrintSet(const TDataSetNode& set, bool little, const TDicomCharset& inherited, int depth)
{
    // Items get this set's charset as their inherited one, so text in nested sets is decoded with
    // the nearest enclosing choice.
    const TDicomCharset charset = TTagValues::CharsetOf(set, inherited);
    const std::string indent(static_cast<size_t>(depth) * 4, ' ');
    for (const TDataElementNode& e : set.Elements) {
        const std::string name(TagName(e.Group, e.Element));
        // 0xFFFFFFFF is DICOM's mark for an undefined length, shown as -1 rather than 4294967295.
        const long long length = e.Length == 0xFFFFFFFFu ? -1 : static_cast<long long>(e.Length);
        std::printf("%s(%04x,%04x) %.2s %-36s %6lld  %s\n", indent.c_str(), e.Group, e.Element, e.VR,
                    name.empty() ? "-" : name.c_str(), length, TTagValues::Display(e, little, charset, 96).c_str());
        // Item lines sit two spaces in from their sequence and the item's elements four, by way of
        // depth + 1.
        for (size_t i = 0; i < e.Items.size(); ++i) {
            std::printf("%s  (fffe,e000) item %zu\n", indent.c_str(), i + 1);
            PrintSet(e.Items[i], little, charset, depth + 1);
        }
    }
}

} // namespace

ExitCode CliTags(std::span<const std::string> args)
{
    TCliContext cli("tags", args);
    bool json = false;
    cli.FlagOption("--json", json);
    if (!cli.Parse(1, 1))
        return ExitCode::Usage;
    const std::string& input = cli.Operand(0);

    TDataSetTree tree;
    try {
        tree = TDataSetTree::ReadFile(input);
    } catch (const std::exception& e) {
        return cli.Report(TCliReadResult::Of(e, input));
    }
    if (json) {
        std::fputs(TDicomJson::Write(tree).c_str(), stdout);
    } else {
        // DICOM writes the file meta group in little endian whatever the transfer syntax; only the
        // data set follows the file's own byte order.
        PrintSet(tree.Meta, true, TDicomCharset(), 0);
        PrintSet(tree.DataSet, tree.LittleEndian, TDicomCharset(), 0);
    }
    // Checked after printing, so the elements read before the damage are still shown; an exception
    // from ReadFile prints none.
    if (!tree.Error.empty())
        return cli.Fail(ExitCode::DataError, tree.Error);
    return ExitCode::Done;
}

} // namespace calyxa::cli
