// Measuring in the real main window on the offscreen platform, over a 2048 x 2048 16-bit CT picture
// with Pixel Spacing:
//
//   bench_measure [benchmark options]
//
// PointerMove: the pointer moves over the picture (no button): the value under it is looked up and
// the viewport repainted now.
// FirstPointerValue: the first move over a picture just read, which reads the frame's stored samples
// once (the picture shown is the reader's mapping of them).
// EllipseDrag: one step of a drag of the ellipse tool, the region growing to most of the picture
// (about 3 M pixels): its statistics worked out again and the viewport repainted.
// The files are made in a scratch folder by the program itself.
#include "CalyxaApplication.h"
#include "DataSetBuilder.h"
#include "MainUnit.h"
#include "TImageStack.h"
#include "TImageView.h"
#include "TStringGrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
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

// A 16-bit CT-like picture of size x size, 0.2 mm pixels: a body of soft tissue and bone in air.
std::string CTFile(int size)
{
    std::vector<uint16_t> px(static_cast<size_t>(size) * static_cast<size_t>(size));
    size_t i = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x - size / 2.0) / size;
            const double dy = (y - size / 2.0) / size;
            const double r = dx * dx + dy * dy;
            int v = r < 0.16 ? 1024 + 40 + ((x * 7 + y * 3) % 60) : 24;
            if (r < 0.01)
                v = 1024 + 900;
            px[i++] = static_cast<uint16_t>(v);
        }
    test::DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1");
    b.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    b.Text(0x0008, 0x0060, "CS", "CT");
    b.US(0x0028, 0x0002, 1);
    b.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
    b.US(0x0028, 0x0010, static_cast<uint16_t>(size));
    b.US(0x0028, 0x0011, static_cast<uint16_t>(size));
    b.Text(0x0028, 0x0030, "DS", "0.2\\0.2");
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
        std::string pattern = (fs::temp_directory_path() / "calyxa-bench-measure-XXXXXX").native();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "ct");
        for (const char* name : {"ct/a.dcm", "ct/b.dcm"})
            std::ofstream(root / name, std::ios::binary) << CTFile(2048);
    }
    ~Scratch() { fs::remove_all(root); }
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

void Move(QWidget* vp, const QPoint& to, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
}

void BM_PointerMove(benchmark::State& state)
{
    Scratch s;
    auto form = ShowFolder(s.root / "ct");
    TImageView* view = form->ImageView1;
    if (view->DisplayImage().width() != 2048) {
        state.SkipWithError("the picture was not shown");
        return;
    }
    QWidget* vp = view->viewport();
    const QPoint c = view->PictureToView(QPointF(1024, 1024)).toPoint();
    Move(vp, c, Qt::NoButton); // the stored samples are read here, once
    int step = 0;
    for (auto _ : state) {
        Move(vp, c + QPoint((step % 200) - 100, (step % 60) - 30), Qt::NoButton);
        vp->repaint();
        ++step;
    }
    state.SetLabel(view->PointerText().toStdString());
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FirstPointerValue(benchmark::State& state)
{
    Scratch s;
    auto form = ShowFolder(s.root / "ct");
    TImageView* view = form->ImageView1;
    QWidget* vp = view->viewport();
    const QPoint c = view->PictureToView(QPointF(1024, 1024)).toPoint();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->SetPointerPixel(std::nullopt); // the pointer comes from outside the view
        form->NextBtn->click();              // a picture just read: no stored samples yet
        form->Stack->WaitSettled(60000);
        QApplication::processEvents();
        state.ResumeTiming();
        Move(vp, c + QPoint(step % 2, 0), Qt::NoButton);
        vp->repaint();
        ++step;
    }
    if (!view->PointerText().contains(QStringLiteral("HU")))
        state.SkipWithError("no value under the pointer");
    // The read alone, for the record.
    form->NextBtn->click();
    form->Stack->WaitSettled(60000);
    QElapsedTimer t;
    t.start();
    const bool read = view->ValueSamples() != nullptr;
    state.counters["read_ms"] = read ? static_cast<double>(t.nsecsElapsed()) / 1e6 : -1;
}
BENCHMARK(BM_FirstPointerValue)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_EllipseDrag(benchmark::State& state)
{
    Scratch s;
    auto form = ShowFolder(s.root / "ct");
    TImageView* view = form->ImageView1;
    if (view->DisplayImage().width() != 2048) {
        state.SkipWithError("the picture was not shown");
        return;
    }
    view->SetTool(TMeasureKind::Ellipse);
    QWidget* vp = view->viewport();
    const QPoint from = view->PictureToView(QPointF(20, 20)).toPoint();
    const QPoint far = view->PictureToView(QPointF(2030, 2030)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    int step = 0;
    for (auto _ : state) {
        Move(vp, far - QPoint(step % 20, step % 20), Qt::LeftButton);
        vp->repaint();
        ++step;
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, far);
    const QStringList lines = view->MeasurementLines();
    state.SetLabel(lines.isEmpty() ? std::string() : lines.front().toStdString());
}
BENCHMARK(BM_EllipseDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
