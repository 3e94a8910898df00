// Both rectifications and the black-and-white conversion on a 24-megapixel 24-bit picture,
// beside OpenCV's nearest-neighbour warps of the same picture (when OpenCV is there). The
// argument is the number of threads, given to both; the CPU column adds up all threads.
#include "core/pictures/BwConvert.h"
#include "core/pictures/Rectify.h"
#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#ifdef KURVEX_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
// Rows are padded up to a multiple of 4 bytes as in a DIB: 6000 pixels take 18000 bytes, already a
// multiple, while 6001 would take (18003 + 3) / 4 * 4 = 18004.
constexpr int kStride = (kWidth * 3 + 3) / 4 * 4;

// A slightly turned and skewed page, as a photograph gives it.
const Point kCorners[4] = {{310, 220}, {5790, 360}, {5620, 3880}, {170, 3710}};
// Read below as y, o, x and c: the turn comes from the lines o to x and y to o, and c is the one
// point the map leaves in place.
const Point kAffine[4] = {{820, 300}, {560, 3560}, {5480, 3190}, {3000, 2000}};

struct Picture
{
    std::vector<uint8_t> mem = std::vector<uint8_t>(size_t(kStride) * kHeight);
    // The fixed seed gives the same noise on every run; each random word fills four bytes.
    Picture(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (size_t k = 0; k < mem.size(); k += 4) {
            const uint32_t r = rng();
            for (size_t b = 0; b < 4 && k + b < mem.size(); ++b)
                mem[k + b] = uint8_t(r >> (8 * b));
        }
    }
    // Bottom-up like a DIB.
    DibBits View() { return DibBits{mem.data() + mem.size() - kStride, kWidth, kHeight, 24, -kStride}; }
    // Row 0 is the last kStride bytes of mem, and each next row lies kStride lower.
    ConstDibBits ConstView() const
    {
        return ConstDibBits{mem.data() + mem.size() - kStride, kWidth, kHeight, 24, -kStride};
    }
};

Picture &Source()
{
    // Made on first call and kept until the program ends, shared by every row; the two seeds make
    // source and target differ.
    static Picture p(1);
    return p;
}

Picture &Target()
{
    static Picture p(2);
    return p;
}

// Also makes both pictures before the clock runs.
int Threads(const benchmark::State &state)
{
    Source();
    Target();
    return int(state.range(0));
}

void Pixels(benchmark::State &state)
{
    // The items column then reads as pixels per second, 24 million per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_FourPoint(benchmark::State &state)
{
    SetWorkerThreadCount(Threads(state));
    for (auto _ : state) {
        // The result is dropped; ClobberMemory keeps the writes to the target from counting as
        // unused.
        static_cast<void>(TransformFourPoint(Source().ConstView(), Target().View(), kCorners));
        benchmark::ClobberMemory();
    }
    Pixels(state);
    SetWorkerThreadCount(0);
}

void BM_Affine(benchmark::State &state)
{
    SetWorkerThreadCount(Threads(state));
    for (auto _ : state) {
        // With a poll, as the view runs it, so rows keep their order for a stop.
        static_cast<void>(
            TransformAffine(Source().ConstView(), Target().View(), kAffine, {}, [] { return false; }));
        benchmark::ClobberMemory();
    }
    Pixels(state);
    SetWorkerThreadCount(0);
}

void BM_GreyPixels(benchmark::State &state)
{
    SetWorkerThreadCount(Threads(state));
    for (auto _ : state) {
        // Works in place on the target, so from the second iteration on it converts what the last
        // one already made grey.
        GreyPixels(Target().View());
        benchmark::ClobberMemory();
    }
    Pixels(state);
    SetWorkerThreadCount(0);
}

#ifdef KURVEX_WITH_OPENCV
cv::Mat CvView(Picture &p)
{
    // Top-down with a positive stride, so OpenCV sees the rows in memory order, which is the
    // others' picture upside down; the Mat uses the memory without copying it.
    return cv::Mat(kHeight, kWidth, CV_8UC3, p.mem.data(), kStride);
}

void BM_CvWarpPerspective(benchmark::State &state)
{
    cv::setNumThreads(Threads(state));
    // d is min(500, 333) = 333, so the inner rectangle is inset 333 pixels; with WARP_INVERSE_MAP
    // the matrix from it to kCorners maps each target pixel to its source pixel.
    const int d = std::min(kWidth / 12, kHeight / 12);
    const cv::Point2f inner[4] = {{float(d), float(d)},
                                  {float(kWidth - d), float(d)},
                                  {float(kWidth - d), float(kHeight - d)},
                                  {float(d), float(kHeight - d)}};
    cv::Point2f quad[4];
    for (int k = 0; k < 4; ++k)
        quad[k] = cv::Point2f(float(kCorners[k].x), float(kCorners[k].y));
    const cv::Mat toSource = cv::getPerspectiveTransform(inner, quad);
    cv::Mat src = CvView(Source()), dst = CvView(Target());
    for (auto _ : state) {
        cv::warpPerspective(src, dst, toSource, dst.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

void BM_CvWarpAffine(benchmark::State &state)
{
    cv::setNumThreads(Threads(state));
    // The deskew's own map from target to source pixels.
    const Point y = kAffine[0], o = kAffine[1], x = kAffine[2], c = kAffine[3];
    const double a1 = -std::atan(double(x.y - o.y) / (x.x - o.x));
    double a2 = -std::atan(double(o.y - y.y) / (o.x - y.x));
    // Keeps a2 at or below 0: here atan(3260 / -260) is about -1.491, so a2 starts at 1.491 and
    // ends near -1.651, while a1 comes to about 0.075.
    if (a2 > 0)
        a2 -= 3.14159265358979;
    const double m[6] = {std::cos(a1),  std::cos(a2),  c.x - c.x * std::cos(a1) - c.y * std::cos(a2),
                         -std::sin(a1), -std::sin(a2), c.y + c.x * std::sin(a1) + c.y * std::sin(a2)};
    const cv::Mat toSource(2, 3, CV_64F, const_cast<double *>(m));
    cv::Mat src = CvView(Source()), dst = CvView(Target());
    for (auto _ : state) {
        cv::warpAffine(src, dst, toSource, dst.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
#endif

// Always one thread, plus every hardware thread when there is more than one, so a count of 0 or 1
// leaves a single row; iteration counts follow wall time while the CPU column sums all threads.
void ThreadArgs(benchmark::internal::Benchmark *b)
{
    b->Arg(1);
    const int all = int(std::thread::hardware_concurrency());
    if (all > 1)
        b->Arg(all);
    // On a shared machine the fastest of several repetitions says most.
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    b->ComputeStatistics("min",
                         [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
}

} // namespace

BENCHMARK(BM_FourPoint)->Apply(ThreadArgs);
BENCHMARK(BM_Affine)->Apply(ThreadArgs);
BENCHMARK(BM_GreyPixels)->Apply(ThreadArgs);
#ifdef KURVEX_WITH_OPENCV
BENCHMARK(BM_CvWarpPerspective)->Apply(ThreadArgs);
BENCHMARK(BM_CvWarpAffine)->Apply(ThreadArgs);
#endif
