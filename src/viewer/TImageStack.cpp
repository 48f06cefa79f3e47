/*
 * Keeps track of the picture wanted and brings it into the view once it has been read. Each move
 * updates the wanted item or frame and calls Want, which hands the read-ahead a new plan and tries
 * to show at once; each Decoded signal tries again. TryShow presents the wanted picture if it is
 * held, else possibly one on the way to it, and Present records what is on screen and emits Shown.
 * Places are items or positions in a file's frame order, depending on fFrames, so a place number
 * means nothing across a change of that flag.
 */
#include "TImageStack.h"

#include "FrameTiming.h"
#include "TImageView.h"
#include "TPlaneOrder.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>
#include <utility>

namespace calyxa {

namespace {

// A move of more places than this is a jump (Home, End, a click), not a step of a held key or
// the wheel: no picture is shown on the way of a jump.
constexpr int kStepReach = 16;

} // namespace

TImageStack::TImageStack(TImageView& view, TOptions options, TReadAhead::TReader reader, QObject* parent)
    : QObject(parent), fView(view), fOptions(options), fReadAhead(options.BudgetBytes, std::move(reader))
{
    // With this as the context object, a signal emitted on another thread is queued to the stack's
    // own thread, where the view may be touched.
    connect(&fReadAhead, &TReadAhead::Decoded, this, [this] { TryShow(); });
}

void TImageStack::SetFiles(std::vector<std::filesystem::path> files, bool forget)
{
    fFiles = std::move(files);
    fItem = -1;
    fFrame = 0;
    fFrames = false;
    fSettled = true;
    fJumped = true;
    fHaveOnScreen = false;
    fCountFile.clear();
    fFrameCount = 1;
    fFrameOrder.clear();
    // Wiping the plan and fItem together matters: WantedKey indexes fFiles with fItem, and TryShow
    // leaves early while it is negative.
    fPlanned = {};
    if (forget)
        fReadAhead.Clear();
    else
        fReadAhead.SetPlan({});
}

void TImageStack::ShowItem(int item, const std::filesystem::path& file)
{
    const int count = static_cast<int>(fFiles.size());
    if (item < 0 || item >= count)
        return;
    if (!file.empty())
        fFiles[static_cast<size_t>(item)] = file;
    int d = fItem < 0 ? count : item - fItem;
    if (fItem >= 0 && item != fItem) {
        // The direction of travel, the short way round (stepping wraps at the ends).
        if (d > count / 2)
            d -= count;
        else if (d < -count / 2)
            d += count;
        fDirection = d < 0 ? -1 : 1;
    }
    // The flag is sticky: steps made after a jump stay part of it until the wanted picture is
    // shown. Coming back from frames counts as a jump too, because places then change their
    // meaning.
    fJumped = fJumped || fFrames || std::abs(d) > kStepReach;
    fItem = item;
    fFrame = 0;
    fFrames = false;
    Want();
}

void TImageStack::ShowFrame(int frame)
{
    if (fItem < 0)
        return;
    // FrameCount is 1 until a frame of this file has been shown, so before that any number is
    // clamped to 0.
    fFrame = std::clamp(frame, 0, FrameCount() - 1);
    fFrames = true;
    fJumped = true;
    Want();
}

void TImageStack::StepFrame(int delta)
{
    const int count = FrameCount();
    if (fItem < 0 || count <= 1 || delta == 0)
        return;
    const std::vector<int> order = FrameOrder();
    // The step is made in reading order, so the frame number is turned into its position first and
    // the new position back into a frame number. Only the sign of delta counts.
    const int at = static_cast<int>(std::find(order.begin(), order.end(), fFrame) - order.begin());
    fDirection = delta < 0 ? -1 : 1;
    fFrame = order[static_cast<size_t>(delta > 0 ? NextFrame(at, count) : PrevFrame(at, count))];
    fFrames = true;
    Want();
}

void TImageStack::Stop()
{
    fItem = -1;
    fSettled = true;
    fPlanned = {};
    fHaveOnScreen = false;
    fReadAhead.SetPlan({});
}

bool TImageStack::WaitSettled(int timeoutMs)
{
    if (fSettled)
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Shown is also emitted for pictures on the way, hence the test of fSettled. Other slots run
    // inside this loop and may change what is wanted meanwhile.
    connect(this, &TImageStack::Shown, &loop, [this, &loop] {
        if (fSettled)
            loop.quit();
    });
    limit.start(timeoutMs);
    loop.exec();
    return fSettled;
}

int TImageStack::FrameCount() const
{
    // The count belongs to fCountFile alone; comparing paths keeps one file's count from being
    // used for the next.
    return fItem >= 0 && fCountFile == fFiles[static_cast<size_t>(fItem)] ? fFrameCount : 1;
}

std::vector<int> TImageStack::FrameOrder() const
{
    const int count = FrameCount();
    // The size test must come first: a stored order has at least two entries, so with nothing
    // wanted (count 1) it fails before fItem is used as an index.
    if (static_cast<int>(fFrameOrder.size()) == count && fCountFile == fFiles[static_cast<size_t>(fItem)])
        return fFrameOrder;
    std::vector<int> order(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f)
        order[static_cast<size_t>(f)] = f;
    return order;
}

int TImageStack::PlaceCount() const { return fFrames ? FrameCount() : static_cast<int>(fFiles.size()); }

int TImageStack::PlaceOf(const TImageKey& key) const
{
    if (fItem < 0)
        return -1;
    if (fFrames) {
        if (key.File != fFiles[static_cast<size_t>(fItem)])
            return -1;
        const std::vector<int> order = FrameOrder();
        const auto at = std::find(order.begin(), order.end(), key.Frame);
        return at == order.end() ? -1 : static_cast<int>(at - order.begin());
    }
    if (key.Frame != 0)
        return -1;
    const auto at = std::find(fFiles.begin(), fFiles.end(), key.File);
    return at == fFiles.end() ? -1 : static_cast<int>(at - fFiles.begin());
}

TImageKey TImageStack::KeyAt(int place, bool stored) const
{
    if (fFrames)
        return {fFiles[static_cast<size_t>(fItem)], FrameOrder()[static_cast<size_t>(place)], stored};
    return {fFiles[static_cast<size_t>(place)], 0, stored};
}

// For items fItem is used directly, as a search by path would find the first of two equal entries.
int TImageStack::WantedPlace() const { return fFrames ? PlaceOf(WantedKey()) : fItem; }

TImageKey TImageStack::WantedKey() const
{
    // The mode is read from the view at each call, so a change of mode yields a different key from
    // the one planned.
    return {fFiles[static_cast<size_t>(fItem)], fFrames ? fFrame : 0, fView.IO().Params.KeepStoredValues};
}

void TImageStack::Want()
{
    fSettled = false;
    Plan();
    TryShow();
}

void TImageStack::Plan()
{
    const TImageKey wanted = WantedKey();
    const int count = PlaceCount();
    const int at = WantedPlace();
    std::vector<TImageKey> plan{wanted};
    if (at >= 0 && count > 1) {
        std::unordered_set<int> planned{at};
        const auto add = [&](int offset) {
            // The second modulo brings negative results back into range: offset -1 from place 0 of
            // 10 gives 9. In a short list both reaches wrap onto the same places, and the set lets
            // each in once.
            const int place = ((at + offset) % count + count) % count;
            if (planned.insert(place).second)
                plan.push_back(KeyAt(place, wanted.Stored));
        };
        // Two ahead for one behind, until both reaches are planned.
        for (int ahead = 1, behind = 1; ahead <= fOptions.Ahead || behind <= fOptions.Behind;) {
            for (int i = 0; i < 2 && ahead <= fOptions.Ahead; ++i)
                add(fDirection * ahead++);
            if (behind <= fOptions.Behind)
                add(-fDirection * behind++);
        }
    }
    fPlanned = wanted;
    fReadAhead.SetPlan(std::move(plan));
}

void TImageStack::TryShow()
{
    if (fSettled || fItem < 0)
        return;
    // The view may have changed its mode since the plan was made (a window chosen meanwhile).
    if (WantedKey() != fPlanned)
        Plan();
    // The shared pointer keeps the picture alive through Present, even if a slot connected to
    // Shown replaces the plan.
    if (const std::shared_ptr<const TDecodedImage> image = fReadAhead.Find(fPlanned)) {
        if (!image->Current()) {
            fReadAhead.Forget(fPlanned); // the file changed since it was read: it is read again
            return;
        }
        if (!Present(*image, true)) {
            Plan(); // the window was dropped for this picture: wanted as the reader maps it
            // Trying again at once matters when the picture in the new mode is already held, as no
            // signal need follow for it.
            TryShow();
        }
        return;
    }
    // Not read yet: the picture read nearest to it on the way from the one on screen, if any.
    if (fJumped || !fHaveOnScreen)
        return;
    const int count = PlaceCount();
    const int from = PlaceOf(fOnScreen);
    const int to = WantedPlace();
    if (from < 0 || to < 0 || count < 3)
        return;
    // This is the distance from the picture on screen to the wanted one, measured along the
    // direction of travel. From 10 to 14 going on it is 4; from 14 to 12 of 100 going on it is 98,
    // more than half the list, so the wanted place lies behind and nothing is shown.
    const int way = (((to - from) * fDirection) % count + count) % count;
    if (way <= 1 || way > count / 2)
        return;
    // The search runs from the wanted end: for a way of 4 from place 10 it tries 13, 12, then 11.
    for (int k = way - 1; k >= 1; --k) {
        const TImageKey key = KeyAt(((from + k * fDirection) % count + count) % count, fPlanned.Stored);
        const std::shared_ptr<const TDecodedImage> image = fReadAhead.Find(key);
        if (image && image->Good() && image->Current()) {
            if (!Present(*image, false))
                Plan();
            return;
        }
    }
}

bool TImageStack::Present(const TDecodedImage& image, bool wanted)
{
    const std::optional<TShowOutcome> outcome = ShowDecodedInView(fView, image);
    if (!outcome)
        return false;
    // All state is updated before Shown is emitted, since WaitSettled and other receivers read it
    // from their slots.
    fOnScreen = image.Key;
    fHaveOnScreen = true;
    ++fShownCount;
    if (image.Good() && image.Key.File == fFiles[static_cast<size_t>(fItem)] && image.Key.File != fCountFile) {
        // The frames of the file wanted, and their reading order by their planes.
        fCountFile = image.Key.File;
        fFrameCount = std::max(1, image.Params.ImageCount);
        fFrameOrder.clear();
        if (fFrameCount > 1 && !image.Params.FramePlanes.empty()) {
            std::vector<TFramePlane> planes = image.Params.FramePlanes;
            if (planes.size() > static_cast<size_t>(fFrameCount))
                planes.resize(static_cast<size_t>(fFrameCount));
            TPlaneOrderReport report;
            for (const size_t f : TPlaneOrder::FrameOrder(planes, report))
                fFrameOrder.push_back(static_cast<int>(f));
            // Frames without a plane follow in file order: with 3 planes ordered out of 5 frames,
            // 3 and 4 are appended, so that each frame can be reached by stepping.
            for (int f = static_cast<int>(fFrameOrder.size()); f < fFrameCount; ++f)
                fFrameOrder.push_back(f);
        }
    }
    if (wanted) {
        fSettled = true;
        fJumped = false;
    }
    const int item = fFrames ? fItem : PlaceOf(image.Key);
    emit Shown(item < 0 ? fItem : item, image.Key.Frame, *outcome);
    return true;
}

} // namespace calyxa
