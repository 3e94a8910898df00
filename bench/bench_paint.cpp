// Painting a 1920 x 1080 view at every zoom, on one thread, against drawing the window's buffer
// alone: the work must follow the window, not the picture, so a 1- and a 100-megapixel picture
// are both held to the same small factor (Fill too, for a repaint without a change of the
// picture). And the first paint at 25 % and 50 % after the picture changed, which folds the
// reduced copy of a 100-megapixel picture first, on eight threads, against an absolute goal.
#include "BenchMain.h"
#include "PairedRatio.h"

#include "app/KurvexDoc.h"
#include "core/pictures/DibImage.h"
#include "core/pictures/RowTeam.h"
#include "platform/Stretch.h"
#include "res/Resources.h"
#include "view/KurvexView.h"

#include <QImage>
#include <QPainter>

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
    const DibBits bits = img.WritableBits();
    for (int y = 0; y < h; ++y) {
        uint8_t *row = bits.Row(y);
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

// The threads a paint may use, set for one row.
struct Threads
{
    explicit Threads(int n) { SetWorkerThreadCount(n); }
    ~Threads() { SetWorkerThreadCount(0); }
};

// The view at a zoom, scrolled to the middle of the picture, where every zoom has picture
// all over the window; nullptr when there is no memory for the picture.
CKurvexView *Prepare(benchmark::State &state, int w, int h, int zoomId, bool grid)
{
    CKurvexView &v = *g_bench->SceneFor(w, h).view;
    if (v.m_imgSource.IsNull()) {
        state.SkipWithError("no memory for the picture");
        return nullptr;
    }
    v.OnZoom(ID_ZOOM_100);
    v.OnZoom(zoomId);
    v.m_bGrid = grid;
    v.ScrollToCenterPoint(v.m_imgSource.GetWidth() / 2, v.m_imgSource.GetHeight() / 2);
    return &v;
}

void PaintView(CKurvexView &v, QImage &target)
{
    QPainter dc(&target);
    v.OnPrepareDC(&dc);
    v.OnDraw(&dc, false);
    dc.end();
    benchmark::DoNotOptimize(target.constBits());
}

void DrawBuffer(QImage &target, const QImage &buffer)
{
    QPainter dc(&target);
    dc.drawImage(QPoint(0, 0), buffer);
    dc.end();
    benchmark::DoNotOptimize(target.constBits());
}

void Paint(benchmark::State &state, int w, int h, int zoomId, bool grid)
{
    Threads one(1);
    CKurvexView *v = Prepare(state, w, h, zoomId, grid);
    if (!v)
        return;
    Bench &b = *g_bench;
    paired::Ratio(
        state, [&] { PaintView(*v, b.target); }, [&] { DrawBuffer(b.target, b.windowBuffer); },
        {"drawing the window's buffer alone", 3.0});
}

// The first paint after the picture changed: 50 % and 25 % fold their reduced copy first.
void FirstPaintAfterChange(benchmark::State &state, int w, int h, int zoomId)
{
    Threads eight(8);
    CKurvexView *v = Prepare(state, w, h, zoomId, false);
    if (!v)
        return;
    paired::Milliseconds(
        state, [v] { v->PictureChanged(); }, [&] { PaintView(*v, g_bench->target); }, 30.0);
}

void RegisterAll()
{
    struct Z
    {
        const char *name;
        int id;
        bool grid;
    };
    const Z zooms[] = {
        {"25%", ID_ZOOM_25, false},         {"50%", ID_ZOOM_50, false},
        {"100%", ID_ZOOM_100, false},       {"200%", ID_ZOOM_200, false},
        {"400%", ID_ZOOM_400, false},       {"800%+grid", ID_ZOOM_800, true},
        {"1600%+grid", ID_ZOOM_1600, true}, {"3200%+grid", ID_ZOOM_3200, true},
        {"Fill", ID_ZOOM_FILL, false},
    };
    struct P
    {
        const char *name;
        int w, h;
    };
    for (const P &p : {P{"1MP", 1000, 1000}, P{"100MP", 10000, 10000}})
        for (const Z &z : zooms)
            paired::Pairs(benchmark::RegisterBenchmark(
                              (std::string("Paint/") + p.name + "/" + z.name).c_str(),
                              [p, z](benchmark::State &st) { Paint(st, p.w, p.h, z.id, z.grid); }),
                          21);
    for (const Z &z : {zooms[0], zooms[1]})
        paired::Pairs(benchmark::RegisterBenchmark(
                          (std::string("Paint/FirstAfterChange/100MP/") + z.name + "/8threads").c_str(),
                          [z](benchmark::State &st) { FirstPaintAfterChange(st, 10000, 10000, z.id); }),
                      15);
}

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<Bench> bench;
    return RunBenchmarksWithApplication(
        argc, argv,
        [&bench] {
            bench = std::make_unique<Bench>();
            bench->windowBuffer.fill(0xFF808080);
            g_bench = bench.get();
            RegisterAll();
        },
        [&bench] {
            g_bench = nullptr;
            bench.reset();
        });
}
