// The DICOMDIR reader: any bytes read as a directory. The outcome is a tree or an error in words,
// never both; every file ID it gives is made of safe components (no empty part, ".", ".." or "/"),
// and a second read of the same bytes gives the same outcome.
#include "FuzzSupport.h"
#include "TDicomDir.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace calyxa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const TDicomDirResult r = TDicomDir::Read(bytes);
    if (r.Ok && !r.Error.empty())
        __builtin_trap();
    if (!r.Ok && (r.Error.empty() || !r.Entries.empty()))
        __builtin_trap();
    for (const TDicomDirEntry& e : r.Entries) {
        if (e.FileID.empty())
            __builtin_trap();
        for (const std::string& part : e.FileID)
            if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
                __builtin_trap();
    }
    const TDicomDirResult again = TDicomDir::Read(bytes);
    if (again.Ok != r.Ok || again.Entries.size() != r.Entries.size() || again.Error != r.Error)
        __builtin_trap();
    return 0;
}
