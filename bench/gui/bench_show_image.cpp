// Showing the next image in the main window: "Next" pressed through to the repainted image view,
// on the offscreen platform, with the real window. The folder holds 512 x 512 16-bit lossless JPEG
// files (bench/make-viewer-series.sh).
//
//   bench_show_image [benchmark options]
//   CALYXA_VIEWER_SERIES=folder bench_show_image     (default /tmp/calyxa-viewer-series/series)
//
// ShowNext/idle runs with nothing else going on. ShowNext/reading runs while a second thread reads
// the same files over and over through an image IO object of its own, as the thumbnail worker does
// while the user steps through a folder (on this machine's two cores it takes one).
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "TImageIO.h"
#include "TImageStack.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"

#include <benchmark/benchmark.h>

#include <QPushButton>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace calyxa;

fs::path SeriesFolder()
{
    const char* env = std::getenv("CALYXA_VIEWER_SERIES");
    return env && *env ? fs::path(env) : fs::path("/tmp/calyxa-viewer-series/series");
}

// Reads the folder's files in a loop until told to stop.
class BackgroundReader {
public:
    explicit BackgroundReader(std::vector<fs::path> files) : fFiles(std::move(files))
    {
        fThread = std::thread([this] {
            TImageIO io;
            for (size_t i = 0; !fStop.load(std::memory_order_relaxed); i = (i + 1) % fFiles.size()) {
                io.LoadFromFileDICOM(fFiles[i]);
                io.IEBitmap()->SetPixelFormat(TIEPixelFormat::ie24RGB);
                ++fReads;
            }
        });
    }
    ~BackgroundReader()
    {
        fStop = true;
        fThread.join();
    }
    std::atomic<int64_t> fReads{0};

private:
    std::vector<fs::path> fFiles;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

void BM_ShowNext(benchmark::State& state)
{
    const fs::path folder = SeriesFolder();
    if (!fs::is_directory(folder)) {
        state.SkipWithError("no series folder: run bench/make-viewer-series.sh");
        return;
    }
    TForm1 form;
    form.BrowseForFolder = [&](const QString&, const fs::path&, bool) { return folder; };
    form.ShowMessage = [](const QString&) {};
    form.show();
    QApplication::processEvents();
    form.BitBtn1->click();
    form.StringGrid1->setCurrentCell(0, 0);
    form.StringGrid1Click();
    form.Stack->WaitSettled(10000);
    if (form.DicomFiles.size() < 2 || form.ImageView1->IEBitmap().Width() != 512) {
        state.SkipWithError("the folder does not hold 512 x 512 pictures");
        return;
    }
    QApplication::processEvents();

    std::unique_ptr<BackgroundReader> reader;
    if (state.range(0))
        reader = std::make_unique<BackgroundReader>(form.DicomFiles);

    QWidget* view = form.ImageView1->viewport();
    for (auto _ : state) {
        form.NextBtn->click();          // NextBtnClick, ShowImage: the picture read ahead, or
        form.Stack->WaitSettled(10000); // read now on the worker; a 24-bit picture in the view
        view->repaint();                // the view paints the new picture now
    }
    if (reader)
        state.counters["background reads"] = static_cast<double>(reader->fReads.load());
    state.SetLabel(state.range(0) ? "reading" : "idle");
}

BENCHMARK(BM_ShowNext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    calyxa::CalyxaApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
