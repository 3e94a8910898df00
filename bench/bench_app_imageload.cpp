// Opening a 24-megapixel PNG (6000 x 4000, opaque colour) as the program does, against Qt's
// decoding of the same file alone: the difference is what the image layer adds. PeakMB is
// the most resident memory an iteration added, PeakPerPicture that over the picture as kept
// (24 bits per pixel), so both rows can be read side by side.
#include "platform/ImageFile.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QString g_pngPath;
constexpr int kW = 6000, kH = 4000;
constexpr double kKeptBytes = double(kW) * kH * 3;

// A field of /proc/self/status in bytes; 0 where there is none.
double StatusBytes(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
            kb = std::atof(line + n + 1);
    std::fclose(f);
    return kb * 1024;
}

// Lets the kernel's high-water mark of resident memory start again from now; the resident
// size now, in bytes.
double RestartPeak()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return StatusBytes("VmRSS");
}

struct PeakMeter
{
    double peak = 0, base = 0;
    void Start() { base = RestartPeak(); }
    void Stop() { peak = std::max(peak, StatusBytes("VmHWM") - base); }
    void Report(benchmark::State &state) const
    {
        state.counters["PeakMB"] = peak / 1e6;
        state.counters["PeakPerPicture"] = peak / kKeptBytes;
    }
};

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
    PeakMeter meter;
    for (auto _ : state) {
        meter.Start();
        QImageReader reader(g_pngPath);
        reader.setAutoTransform(false);
        QImage img;
        if (!reader.read(&img)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(img.constBits());
        meter.Stop();
    }
    state.counters["MPixels"] = 24;
    meter.Report(state);
}

void BM_CDibImageLoad(benchmark::State &state)
{
    PeakMeter meter;
    for (auto _ : state) {
        meter.Start();
        const Result<CDibImage> img = ReadImageFile(g_pngPath);
        if (!img || img->GetBPP() != 24) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(img->GetBits());
        meter.Stop();
    }
    state.counters["MPixels"] = 24;
    meter.Report(state);
}

// Both in turns within every iteration, so that the machine's drift touches them alike: the time
// is the load's, LoadOverQt the median of the pairs' ratios (the goal is at most 1.1).
void BM_LoadAgainstQtDecode(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        double load = 0, qt = 0;
        for (int k = 0; k < 2; ++k) {
            const bool loadNow = (k == 0) == (ratios.size() % 2 == 0);
            const auto t0 = Clock::now();
            if (loadNow) {
                if (!ReadImageFile(g_pngPath)) {
                    state.SkipWithError("load failed");
                    return;
                }
            } else {
                QImageReader reader(g_pngPath);
                reader.setAutoTransform(false);
                QImage img;
                if (!reader.read(&img)) {
                    state.SkipWithError("decode failed");
                    return;
                }
            }
            (loadNow ? load : qt) = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        state.SetIterationTime(load);
        ratios.push_back(load / qt);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["LoadOverQt"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

// --benchmark_enable_random_interleaving=true runs the repetitions in turns, so that a drift of
// the machine's speed touches both alike.
BENCHMARK(BM_QtDecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_CDibImageLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_LoadAgainstQtDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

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
        if (!writer.write(MakePicture(kW, kH))) {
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
