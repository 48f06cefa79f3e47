// Showing one file in the image view, with the outcome the window needs: whether the picture on
// screen is now that file's, and if not, why, in words that name the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calyxa {

class TDecodedImage;
class TImageView;

struct TShowOutcome {
    bool Shown = false;  // the view shows the file's picture
    bool Raised = false; // the read ended by an exception (the file cannot be opened, or is too large)
    std::string Message; // when not shown: "\"<file>\": <the reader's status in words>"
};

// Reads file into the view. When the reader does not give a whole picture of the file (it cannot
// be opened, is damaged, too large, holds no image, or uses a compression without a decoder here),
// the view is cleared and shows the reason instead, so that no earlier picture stays on screen
// under this file's name. Raises nothing.
TShowOutcome ShowFileInView(TImageView& view, const std::filesystem::path& file);

// The same with a picture read ahead (TImageView::ShowDecoded): the outcome as ShowFileInView
// gives it for the read image's file. None when the view dropped its window for the picture and it
// is to be read again as the reader maps it.
std::optional<TShowOutcome> ShowDecodedInView(TImageView& view, const TDecodedImage& image);

} // namespace calyxa
