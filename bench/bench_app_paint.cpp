// Painting a 1920 x 1080 view: the work must follow the window, not the picture, so a
// 100-megapixel picture paints about as fast as a 1-megapixel one at every zoom but Fill.
#include "app/KurvexDoc.h"
#include "platform/core/DibImage.h"
#include "res/Resources.h"
#include "view/KurvexView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr int kClientW = 1920, kClientH = 1080;

struct Scene
{
    CKurvexDoc doc;
    std::unique_ptr<CKurvexView> view;
    QImage target{kClientW, kClientH, QImage::Format_RGB32};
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

Scene &SceneFor(int megapixels)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto &slot = scenes[megapixels];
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
        // 35 MP: just more than the window holds at 25 %, for comparison with 100 MP there.
        const int w = megapixels == 100 ? 10000 : megapixels == 35 ? 8000 : 1000;
        const int h = megapixels == 100 ? 10000 : megapixels == 35 ? 4400 : 1000;
        v.m_imgSource = MakePicture(w, h);
        v.ResetViewAfterIntake();
    }
    return *slot;
}

void Paint(benchmark::State &state, int megapixels, int zoomId, bool grid)
{
    Scene &s = SceneFor(megapixels);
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
    for (auto _ : state) {
        QPainter dc(&s.target);
        v.OnPrepareDC(&dc);
        v.OnDraw(&dc, false);
        dc.end();
        benchmark::DoNotOptimize(s.target.constBits());
    }
    state.counters["client_px"] = double(kClientW) * kClientH;
}

void Register()
{
    struct Z
    {
        const char *name;
        int id;
        bool grid;
    };
    const Z zooms[] = {
        {"25%", ID_ZOOM_25, false},       {"50%", ID_ZOOM_50, false},         {"100%", ID_ZOOM_100, false},
        {"800%+grid", ID_ZOOM_800, true}, {"3200%+grid", ID_ZOOM_3200, true},
    };
    for (int mp : {1, 100})
        for (const Z &z : zooms)
            benchmark::RegisterBenchmark(
                (std::string("Paint1920x1080/") + std::to_string(mp) + "MP/" + z.name).c_str(),
                [mp, z](benchmark::State &st) { Paint(st, mp, z.id, z.grid); })
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Paint1920x1080/35MP/25%", [](benchmark::State &st) {
        Paint(st, 35, ID_ZOOM_25, false);
    })->Unit(benchmark::kMillisecond);
    // Fill stretches the whole picture: it follows the picture, reported on its own.
    for (int mp : {1, 100})
        benchmark::RegisterBenchmark((std::string("PaintFill1920x1080/") + std::to_string(mp) + "MP").c_str(),
                                     [mp](benchmark::State &st) { Paint(st, mp, ID_ZOOM_FILL, false); })
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
