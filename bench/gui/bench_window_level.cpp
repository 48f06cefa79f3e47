// The viewer's own window and its frames, in the real main window on the offscreen platform.
//
//   bench_window_level [benchmark options]
//
// WindowDrag: one step of a middle-button drag over a 2048 x 2048 16-bit CT picture: the mouse moves,
// the view maps the kept samples through the new window and repaints the viewport now.
// NextFrame/native, NextFrame/rle: Page Down on a 512 x 512 16-bit file of 20 frames (native, and
// the same made RLE by DCMTK's dcmcrle when it is installed) through to the repainted view.
// The files are made in a scratch folder by the program itself.
#include "CalyxaApplication.h"
#include "DataSetBuilder.h"
#include "MainUnit.h"
#include "TImageStack.h"
#include "TImageView.h"
#include "TStringGrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace calyxa;

// A 16-bit CT-like picture of frames x (size x size): a body of soft tissue and bone in air.
std::string CTFile(int size, int frames)
{
    std::vector<uint16_t> px(static_cast<size_t>(size) * static_cast<size_t>(size) * static_cast<size_t>(frames));
    size_t i = 0;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double dx = (x - size / 2.0) / size;
                const double dy = (y - size / 2.0) / size;
                const double r = dx * dx + dy * dy;
                int v = r < 0.16 ? 1024 + 40 + ((x * 7 + y * 3 + f * 11) % 60) : 24;
                if (r < 0.01 + 0.001 * f)
                    v = 1024 + 900;
                px[i++] = static_cast<uint16_t>(v);
            }
    test::DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1");
    b.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    b.Text(0x0008, 0x0018, "UI", "1.2.3.4." + std::to_string(frames));
    b.US(0x0028, 0x0002, 1);
    b.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
    b.Text(0x0028, 0x0008, "IS", std::to_string(frames));
    b.US(0x0028, 0x0010, static_cast<uint16_t>(size));
    b.US(0x0028, 0x0011, static_cast<uint16_t>(size));
    b.US(0x0028, 0x0100, 16);
    b.US(0x0028, 0x0101, 16);
    b.US(0x0028, 0x0102, 15);
    b.US(0x0028, 0x0103, 0);
    b.Text(0x0028, 0x1052, "DS", "-1024");
    b.Text(0x0028, 0x1053, "DS", "1");
    b.Pixels16(px);
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

struct Scratch {
    fs::path root;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "calyxa-bench-wl-XXXXXX").native();
        root = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(root); }
    void Write(const fs::path& rel, const std::string& bytes) const
    {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
};

// The window with the folder's first file shown.
std::unique_ptr<TForm1> ShowFolder(const fs::path& folder)
{
    auto form = std::make_unique<TForm1>();
    form->BrowseForFolder = [folder](const QString&, const fs::path&, bool) { return folder; };
    form->ShowMessage = [](const QString&) {};
    form->resize(1600, 1000);
    form->show();
    QApplication::processEvents();
    form->BitBtn1->click();
    form->StringGrid1->setCurrentCell(0, 0);
    form->StringGrid1Click();
    form->Stack->WaitSettled(60000); // the picture is read on the window's read-ahead worker
    QApplication::processEvents();
    return form;
}

void BM_WindowDrag(benchmark::State& state)
{
    Scratch s;
    s.Write("ct/a.dcm", CTFile(2048, 1));
    s.Write("ct/b.dcm", CTFile(2048, 1));
    auto form = ShowFolder(s.root / "ct");
    TImageView* view = form->ImageView1;
    if (view->DisplayImage().width() != 2048) {
        state.SkipWithError("the picture was not shown");
        return;
    }
    view->SetZoom(50);
    view->ApplyPreset(3);
    QWidget* vp = view->viewport();
    const QPoint c = vp->rect().center();
    QTest::mousePress(vp, Qt::MiddleButton, Qt::NoModifier, c);
    int step = 0;
    for (auto _ : state) {
        const QPoint to = c + QPoint((step % 200) - 100, (step % 60) - 30);
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        vp->repaint();
        ++step;
    }
    QTest::mouseRelease(vp, Qt::MiddleButton, Qt::NoModifier, c);
    state.counters["width"] = view->Window().Width;
}
BENCHMARK(BM_WindowDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_NextFrame(benchmark::State& state)
{
    Scratch s;
    s.Write("mf/a.dcm", CTFile(512, 20));
    s.Write("mf/b.dcm", CTFile(512, 1));
    if (state.range(0) == 1) {
        const fs::path a = s.root / "mf/a.dcm";
        const std::string cmd = "dcmcrle '" + a.native() + "' '" + a.native() + ".rle' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("dcmcrle is not installed");
            return;
        }
        fs::rename(a.native() + ".rle", a);
    }
    auto form = ShowFolder(s.root / "mf");
    TImageView* view = form->ImageView1;
    if (view->FrameCount() != 20 || view->DisplayImage().width() != 512) {
        state.SkipWithError("the multi-frame file was not shown");
        return;
    }
    QWidget* vp = view->viewport();
    for (auto _ : state) {
        view->StepFrame(1); // what Page Down, the wheel and a play tick do
        vp->repaint();
    }
    state.SetLabel(state.range(0) ? "rle" : "native");
}
BENCHMARK(BM_NextFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
