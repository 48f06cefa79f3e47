// Saving the picture shown: the name of the JPEG file made from the source file's name, and the
// write into the save folder.
#pragma once

#include <filesystem>
#include <string>

namespace calyxa {

class TImageIO;

// The file name (no folder) saved for frame `frame` (counted from 0) of source. Frame 0: the name
// of TJPEGFileName::For, which calyxa-cli export shares (the file name with the part from the last
// "." on replaced by ".jpg", or ".jpg" appended; a leading "." is no extension). A later frame k:
// that name with "-<k+1>" before ".jpg" (scan.dcm frame 2 -> scan-3.jpg), so that the frames of
// one file do not overwrite each other.
std::string JpegFileName(const std::filesystem::path& source, int frame);

// The folder followed by JpegFileName(source, frame), byte for byte (the folder ends in its delimiter).
std::filesystem::path SaveTarget(const std::filesystem::path& folder, const std::filesystem::path& source,
                                 int frame = 0);

// Writes the picture of io as a JPEG file into folder, named after source, replacing a file of that
// name. The folder is made when it is missing (one level; a failure shows when the file cannot be
// created). An empty picture writes nothing and returns false. Raises EFCreateError when the file
// cannot be created; an existing file stays as it was then.
// frame names the frame shown (JpegFileName(source, frame)).
bool SaveJpegInto(TImageIO& io, const std::filesystem::path& folder, const std::filesystem::path& source,
                  int frame = 0);

} // namespace calyxa
