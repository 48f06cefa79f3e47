// The files the window steps through, shown in the image view without waiting on a read. A step
// (Next, Preview, Home, End, the arrows, the wheel, play) names the picture wanted; the stack shows
// it at once when the read-ahead holds it, and otherwise when the read-ahead's worker has read it,
// the view keeping the picture before it meanwhile.
//
// Which reads are shown: the picture wanted now always. While it is not read yet, a picture read
// for a place on the way to it (past the one on screen, short of the wanted one, in the direction
// of travel) is shown as well, so that a held key whose steps outrun the reads still shows the
// series going by, never a step back. A picture read for a place the user has turned away from
// (behind the one on screen, or off the way) is stale: it stays cached for the way back, never
// shown. Settled() is true once the picture wanted now is on screen.
//
// What is read ahead: the pictures around the one wanted, more of them in the direction of travel
// (Ahead) than behind it (Behind), in the view's mode (stored samples while the view maps them
// through its own window); after a step through the frames of a multi-frame file, its frames.
// The frames of an enhanced multi-frame image step in reading order, by the plane position of
// each frame (TPlaneOrder), else in their own order. The view keeps its rules: a window that does
// not carry to the picture's modality is dropped and the picture read as the reader maps it
// (TImageView::ShowDecoded).
#pragma once

#include "ImageShowing.h"
#include "TReadAhead.h"

#include <QObject>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace calyxa {

class TImageView;

class TImageStack : public QObject {
    Q_OBJECT
public:
    struct TOptions {
        size_t BudgetBytes = size_t{256} << 20; // decoded pictures kept, the one shown included
        int Ahead = 12;                         // pictures read ahead in the direction of travel
        int Behind = 4;                         // and behind
    };

    TImageStack(TImageView& view, TOptions options, TReadAhead::TReader reader = {}, QObject* parent = nullptr);

    // The files stepped through, in order; nothing is wanted until ShowItem. What was read of the
    // files before is forgotten when forget is true (another folder or series opened).
    void SetFiles(std::vector<std::filesystem::path> files, bool forget = true);
    const std::vector<std::filesystem::path>& Files() const { return fFiles; }

    // Wants the first frame of file item (out of range: nothing). With file, the list's entry is
    // made file first when it names another (the window's record was renamed).
    void ShowItem(int item, const std::filesystem::path& file = {});
    // Wants frame `frame` (counted from 0 in the file) of the file wanted now.
    void ShowFrame(int frame);
    // One frame on (delta > 0) or back in reading order, wrapping, in the file wanted now; nothing
    // for a file of one frame.
    void StepFrame(int delta);
    // Nothing wanted, nothing shown by the stack (the list was emptied).
    void Stop();

    int WantedItem() const { return fItem; }
    int WantedFrame() const { return fFrame; }
    // The frames of the file wanted (1 until one of its frames has been read), and their reading
    // order (frame numbers from 0).
    int FrameCount() const;
    std::vector<int> FrameOrder() const;
    // Whether the picture wanted now is in the view (or the notice of why it cannot be).
    bool Settled() const { return fSettled; }
    // Runs an event loop until Settled(), at most timeoutMs; whether it settled (the start shows the
    // window with its first picture).
    bool WaitSettled(int timeoutMs);
    // Pictures shown (the wanted ones and those on the way).
    size_t ShownCount() const { return fShownCount; }

    TReadAhead& ReadAhead() { return fReadAhead; }

signals:
    // A picture is in the view, or the notice of why it cannot be (outcome.Message): that of item
    // `item` (frame `frame`), the one wanted now when Settled(), else one on the way to it.
    void Shown(int item, int frame, const TShowOutcome& outcome);

private:
    // The place of a key in the list stepped through now: the item, or in frames the position in
    // reading order; -1 when it is not in it.
    int PlaceOf(const TImageKey& key) const;
    TImageKey KeyAt(int place, bool stored) const;
    int PlaceCount() const;
    int WantedPlace() const;
    TImageKey WantedKey() const;
    void Want();
    void Plan();
    void TryShow();
    // Puts image into the view; false when it is to be read again first (the window was dropped).
    bool Present(const TDecodedImage& image, bool wanted);

    TImageView& fView;
    TOptions fOptions;
    TReadAhead fReadAhead;
    std::vector<std::filesystem::path> fFiles;
    int fItem = -1;
    int fFrame = 0;       // the frame wanted, counted in the file
    int fDirection = 1;   // of the last step: +1 on, -1 back
    bool fFrames = false; // the last step went through frames (places are frames)
    bool fSettled = true;
    bool fJumped = true; // the last move was a jump, and its picture is not shown yet
    TImageKey fPlanned;  // the first key of the plan given to the read-ahead
    TImageKey fOnScreen; // the key of the picture the stack put in the view last
    bool fHaveOnScreen = false;
    int fFrameCount = 1; // of the file fCountFile, and the reading order of its frames
    std::vector<int> fFrameOrder;
    std::filesystem::path fCountFile;
    size_t fShownCount = 0;
};

} // namespace calyxa
