// The name of the JPEG file saved for a source file, shared by "Save Image" and calyxa-cli export.
#pragma once

#include <filesystem>

namespace calyxa {

class TJPEGFileName {
public:
    // The file name (no folder) of the JPEG file for source: the source's file name with its
    // extension, the part from the last "." on, replaced by ".jpg"; a name without "." gets ".jpg"
    // appended. The bytes are kept as they are.
    //   scan.dcm -> scan.jpg      IM0001 -> IM0001.jpg      1.2.840.5 -> 1.2.840.jpg
    //   scan. -> scan.jpg         a.b.dcm -> a.b.jpg
    // A leading "." marks a hidden file, not an extension: .dcm -> .dcm.jpg and .scan.dcm ->
    // .scan.jpg. (Taking ".dcm" whole as the extension would give every such file the same bare
    // name ".jpg".) A path without a file name ("", "a/") gives an empty path.
    static std::filesystem::path For(const std::filesystem::path& source);
};

} // namespace calyxa
