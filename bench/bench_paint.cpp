// Painting a 1920 x 1080 view. The work must follow the window, not the picture: at every
// zoom but Fill a 100-megapixel picture should paint about as fast as one that just fills
// the window at that zoom, and within a small factor of drawing the window's buffer alone.
// Each benchmark reports wall time and the process's CPU time (all threads), and x_buffer:
// its wall time per paint over that of drawing the window's buffer alone.
#include "app/KurvexDoc.h"
#include "platform/core/DibImage.h"
#include "res/Resources.h"
#include "view/KurvexView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kClientW = 1920, kClientH = 1080;

struct Scene
{
    CKurvexDoc doc;
    std::unique_ptr<CKurvexView> view;
};

// Light paper with dark lines every 37 columns and 41 rows, a 24-bit picture.
CDibImage MakePicture(int w, int h)
{
    CDibImage img;
    if (!img.Create(w, h, 24))
        return img;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = img.GetBits() + ptrdiff_t(y) * img.GetPitch();
        if (y % 41 == 0) {
            std::memset(row, 0x20, size_t(w) * 3);
            continue;
        }
        std::memset(row, 0xF0, size_t(w) * 3);
        for (int x = 0; x < w; x += 37)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0x20;
    }
    return img;
}

// Everything the benchmarks paint with; made after the application object and destroyed
// before it, so that no widget outlives it.
struct Bench
{
    QImage target{kClientW, kClientH, QImage::Format_RGB32};
    QImage windowBuffer{kClientW, kClientH, QImage::Format_RGB32};
    std::map<std::pair<int, int>, std::unique_ptr<Scene>> scenes;
    double bufferSeconds = 0; // one paint of the window's buffer alone

    Scene &SceneFor(int w, int h)
    {
        auto &slot = scenes[{w, h}];
        if (!slot) {
            slot = std::make_unique<Scene>();
            slot->view = std::make_unique<CKurvexView>();
            CKurvexView &v = *slot->view;
            v.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            v.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            v.resize(kClientW, kClientH);
            v.show();
            v.SetDocument(&slot->doc);
            v.OnInitialUpdate();
            v.m_imgSource = MakePicture(w, h);
            v.ResetViewAfterIntake();
        }
        return *slot;
    }
};

Bench *g_bench = nullptr;

void DrawBuffer(QImage &target, const QImage &buffer)
{
    QPainter dc(&target);
    dc.drawImage(QPoint(0, 0), buffer);
}

// The window's buffer alone, the floor of any paint.
void WindowBufferOnly(benchmark::State &state)
{
    Bench &b = *g_bench;
    for (auto _ : state) {
        DrawBuffer(b.target, b.windowBuffer);
        benchmark::DoNotOptimize(b.target.constBits());
    }
    state.counters["x_buffer"] = 1.0;
}

void Paint(benchmark::State &state, int w, int h, int zoomId, bool grid)
{
    Scene &s = g_bench->SceneFor(w, h);
    CKurvexView &v = *s.view;
    if (v.m_imgSource.IsNull()) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    v.OnZoom(ID_ZOOM_100);
    v.OnZoom(zoomId);
    v.m_bGrid = grid;
    // The middle of the picture, where every zoom has picture all over the window.
    v.ScrollToCenterPoint(v.m_imgSource.GetWidth() / 2, v.m_imgSource.GetHeight() / 2);
    QImage &target = g_bench->target;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter dc(&target);
        v.OnPrepareDC(&dc);
        v.OnDraw(&dc, false);
        dc.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0 && g_bench->bufferSeconds > 0)
        state.counters["x_buffer"] = seconds / double(state.iterations()) / g_bench->bufferSeconds;
}

// A paint right after the picture changed: 50 % and 25 % fold their reduced copy first.
void PaintAfterChange(benchmark::State &state, int w, int h, int zoomId)
{
    Scene &s = g_bench->SceneFor(w, h);
    CKurvexView &v = *s.view;
    v.OnZoom(ID_ZOOM_100);
    v.OnZoom(zoomId);
    v.ScrollToCenterPoint(v.m_imgSource.GetWidth() / 2, v.m_imgSource.GetHeight() / 2);
    QImage &target = g_bench->target;
    for (auto _ : state) {
        v.PictureChanged();
        QPainter dc(&target);
        v.OnPrepareDC(&dc);
        v.OnDraw(&dc, false);
        dc.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

double MeasureBufferSeconds()
{
    Bench &b = *g_bench;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const int n = 100;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            DrawBuffer(b.target, b.windowBuffer);
        best = std::min(best,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n);
    }
    return best;
}

template <class F> benchmark::internal::Benchmark *Register(const std::string &name, F f)
{
    return benchmark::RegisterBenchmark(name.c_str(), f)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
}

void RegisterAll()
{
    Register("WindowBufferOnly", WindowBufferOnly);
    struct Z
    {
        const char *name;
        int id;
        bool grid;
        int fitW, fitH; // a picture that just fills the window at this zoom
    };
    const Z zooms[] = {
        {"25%", ID_ZOOM_25, false, 4 * kClientW, 4 * kClientH},
        {"50%", ID_ZOOM_50, false, 2 * kClientW, 2 * kClientH},
        {"100%", ID_ZOOM_100, false, kClientW, kClientH},
        {"800%+grid", ID_ZOOM_800, true, kClientW / 8, (kClientH + 7) / 8},
        {"3200%+grid", ID_ZOOM_3200, true, kClientW / 32, (kClientH + 31) / 32},
    };
    struct P
    {
        const char *name;
        int w, h;
    };
    for (const Z &z : zooms) {
        for (const P &p : {P{"1MP", 1000, 1000}, P{"100MP", 10000, 10000}, P{"fits", z.fitW, z.fitH}})
            Register(std::string("Paint1920x1080/") + z.name + "/" + p.name,
                     [p, z](benchmark::State &st) { Paint(st, p.w, p.h, z.id, z.grid); });
    }
    // The fold, once per picture change.
    for (const Z &z : {zooms[0], zooms[1]})
        Register(std::string("FirstPaintAfterChange1920x1080/") + z.name + "/100MP",
                 [z](benchmark::State &st) { PaintAfterChange(st, 10000, 10000, z.id); });
    // Fill stretches the whole picture: it follows the picture, reported on its own.
    for (const P &p : {P{"1MP", 1000, 1000}, P{"100MP", 10000, 10000}})
        Register(std::string("PaintFill1920x1080/") + p.name,
                 [p](benchmark::State &st) { Paint(st, p.w, p.h, ID_ZOOM_FILL, false); });
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int code = 0;
    {
        Bench bench;
        bench.windowBuffer.fill(0xFF808080);
        g_bench = &bench;
        bench.bufferSeconds = MeasureBufferSeconds();
        RegisterAll();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            code = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_bench = nullptr;
    }
    return code;
}
