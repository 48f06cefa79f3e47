#include "TThumbList.h"

#include "TThumbCellPainter.h"

#include <cassert>

namespace calyxa {

TThumbList::TThumbList(TThumbGrid& view, TThumbRecords& items, QObject* window)
    : ReadyChannel(window), fView(view), fItems(items)
{
}

TThumbList::~TThumbList() { StopThumbThread(); }

void TThumbList::StopThumbThread()
{
    if (!ThumbThr)
        return;
    ThumbThr->Terminate();
    ThumbThr->WaitFor();
    ThumbThr.reset();
}

void TThumbList::FreeThumbRecords()
{
    // The worker reads the records and the grid's items without a lock.
    assert((!ThumbThr || ThumbThr->Finished()) && "FreeThumbRecords while a thumbnail worker runs");
    fView.Items.clear();
    for (size_t i = fItems.size(); i-- > 0;) {
        if (fItems[i])
            fItems[i]->Image.reset();
        fItems[i].reset();
    }
    fItems.clear();
}

void TThumbList::RebuildThumbList(const std::vector<std::filesystem::path>& files, int s)
{
    StopThumbThread(); // nothing below runs while a worker runs
    FreeThumbRecords();
    Cache.ClearDisplayCache(); // the old indexes mean nothing for the new list
    fView.ViewIdx.store(-1, std::memory_order_relaxed);
    fView.Clear();
    // The emptied grid is shown before the records are made. (A repaint of the grid alone: running
    // every pending event here would let a click or a timer reach the window halfway through.)
    if (fView.isVisible())
        fView.viewport()->repaint();

    fItems.reserve(files.size());
    fView.Items.reserve(files.size());
    for (const std::filesystem::path& name : files) {
        fItems.push_back(TThumbData::Make(name));
        fView.Items.push_back(static_cast<int64_t>(fItems.size() - 1));
    }
    fView.CalcView(true);
    ApplyThumbSize(s);

    ThumbThr = std::make_unique<ThumbThread>(
        &fView, &fItems, [this] { ReadyChannel.Post(); }, [this](TThumbData& r) { ThumbBuilder.BuildThumbnail(r); });
}

void TThumbList::ApplyThumbSize(int s)
{
    fView.CellWidth = s + 20;
    fView.CellHeight = s + 40;
    CurThumbSize = s;
    fView.CalcView(false);
    fView.SetAtTop(-1, SavedViewIdx);
}

const TThumbData* TThumbList::MouseDown(const QPoint& pt)
{
    SavedViewIdx = fView.ViewIdx.load(std::memory_order_relaxed);
    const int p = fView.ItemAtXY(pt, false);
    if (p < 0)
        return nullptr;
    return fItems.at(static_cast<size_t>(fView.ItemAt(p))).get();
}

void TThumbList::CellPaint(QPainter& canvas, const QRect& cell, int64_t idx, TsvItemState state,
                           const TThumbColors& colors, const QColor& textColor)
{
    if (idx < 0 || static_cast<size_t>(idx) >= fItems.size())
        return;
    TThumbCellPainter::PaintCell(canvas, cell, *fItems[static_cast<size_t>(idx)], idx, state, fView.Focused(),
                                 CurThumbSize, colors, Cache, textColor);
}

void TThumbList::ThumbReady() { fView.Invalidate(); }

} // namespace calyxa
