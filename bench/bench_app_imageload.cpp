// Opening a 24-megapixel PNG (6000 x 4000, opaque colour) as the program does, against Qt's
// decoding of the same file alone: the difference is what the image layer adds (the file
// header peek and the conversion into a 24-bit bottom-up DIB).
#include "platform/DibImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QString g_pngPath;

// A picture that compresses like a scanned chart: smooth ground, lines, some noise.
QImage MakePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29);
            int r = 230 + noise, g = 235 + noise, b = 240 - noise;
            if (x % 250 == 0 || y % 250 == 0)
                r = g = b = 60;
            if (std::abs(y - (h / 2 + int(1500.0 * std::sin(x / 700.0)))) < 3)
                r = 200, g = 20, b = 20;
            row[x] = qRgb(r, g, b);
        }
    }
    return img;
}

void BM_QtDecodeOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QImageReader reader(g_pngPath);
        QImage img;
        if (!reader.read(&img)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["MPixels"] = 24;
}

void BM_CDibImageLoad(benchmark::State &state)
{
    for (auto _ : state) {
        CDibImage img;
        if (FAILED(img.Load(g_pngPath)) || img.GetBPP() != 24) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(img.GetBits());
    }
    state.counters["MPixels"] = 24;
}

BENCHMARK(BM_QtDecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CDibImageLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    g_pngPath = dir.filePath(QStringLiteral("chart-24mp.png"));
    {
        QImageWriter writer(g_pngPath, "png");
        if (!writer.write(MakePicture(6000, 4000))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(g_pngPath));
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
