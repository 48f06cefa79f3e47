// Saving the picture shown: the name of the JPEG file made from the source file's name, and the
// write into the save folder.
#pragma once

#include <filesystem>
#include <string>

namespace calyxa {

class TImageIO;

// The file name (no folder) of the JPEG file saved for source: its file name with the part from
// the last "." on replaced by ".jpg", or with ".jpg" appended when it holds no "."; a leading "."
// (a hidden file) is no extension. The rule of TJPEGFileName::For, which calyxa-cli export shares.
std::string JpegFileName(const std::filesystem::path& source);

// The folder followed by JpegFileName(source), byte for byte (the folder ends in its delimiter).
std::filesystem::path SaveTarget(const std::filesystem::path& folder, const std::filesystem::path& source);

// Writes the picture of io as a JPEG file into folder, named after source, replacing a file of that
// name. The folder is made when it is missing (one level; a failure shows when the file cannot be
// created). An empty picture writes nothing and returns false. Raises EFCreateError when the file
// cannot be created; an existing file stays as it was then.
bool SaveJpegInto(TImageIO& io, const std::filesystem::path& folder, const std::filesystem::path& source);

} // namespace calyxa
