// Both rectifications as the Transform command runs them (a progress sink; the deskew also
// the real Esc poll, under the application object) on 1, 24 and 100 megapixels of 24 bits,
// against OpenCV's nearest-neighbour warps of the same pictures on as many threads; and the
// black-and-white conversion against a plain loop doing the same grey over the same rows.
#include "BenchMain.h"
#include "PairedRatio.h"

#include "core/pictures/BwConvert.h"
#include "core/pictures/Rectify.h"
#include "core/pictures/RowTeam.h"
#include "platform/EscPoll.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef KURVEX_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A 24-bit picture of random bytes in one buffer whose rows are padded to a multiple of four
// bytes, as a DIB's are: width 1200 gives a stride of 3600, and width 5 gives 15 rounded up to 16.
struct Picture
{
    int width, height, stride;
    std::vector<uint8_t> mem;
    Picture(int w, int h, uint32_t seed) : width(w), height(h), stride((w * 3 + 3) / 4 * 4)
    {
        mem.resize(size_t(stride) * size_t(h));
        std::mt19937 rng(seed);
        // Because the stride is a multiple of four, the buffer's size is too, so four bytes from
        // each 32-bit draw fill every byte; the fixed seed makes the contents the same on every
        // run.
        for (size_t k = 0; k + 4 <= mem.size(); k += 4) {
            const uint32_t r = rng();
            std::memcpy(&mem[k], &r, 4);
        }
    }
    // Bottom-up like a DIB.
    DibBits View() { return DibBits{mem.data() + mem.size() - stride, width, height, 24, -stride}; }
    // The same bottom-up view as View, read-only: its first row is the buffer's last stride bytes,
    // and the negative stride walks upward.
    ConstDibBits ConstView() const
    {
        return ConstDibBits{mem.data() + mem.size() - stride, width, height, 24, -stride};
    }
};

// One picture size, with the number of pairs handed to paired::Pairs and the minimum sample time
// handed to paired::Ratio, which is zero for the two large sizes.
struct Size
{
    const char *name;
    int width, height;
    int pairs;
    double minSampleSeconds;
};

// 1200 x 834 and 12000 x 8334 come to about 1 and 100 million pixels, with 6000 x 4000 between
// them at 24 million.
const Size kSizes[] = {
    {"1MP", 1200, 834, 21, 0.005},
    {"24MP", 6000, 4000, 15, 0},
    {"100MP", 12000, 8334, 9, 0},
};

// Source and target pictures of one size, which differ because their seeds are 1 and 2, with the
// four-point corners and the three deskew points plus its centre, all in that size's pixels.
struct Scene
{
    Picture source, target;
    Point corners[4], affine[4];
    Scene(int w, int h) : source(w, h, 1), target(w, h, 2)
    {
        // A slightly turned and skewed page, as a photograph gives it (drawn on 6000 x 4000).
        const Point c[4] = {{310, 220}, {5790, 360}, {5620, 3880}, {170, 3710}};
        const Point a[4] = {{820, 300}, {560, 3560}, {5480, 3190}, {3000, 2000}};
        for (int k = 0; k < 4; ++k) {
            // Scaled from the 6000 x 4000 drawing in 64 bits and truncated: at 1MP the first
            // corner becomes (310*1200/6000, 220*834/4000) = (62, 45).
            corners[k] = Point(int(int64_t(c[k].x) * w / 6000), int(int64_t(c[k].y) * h / 4000));
            affine[k] = Point(int(int64_t(a[k].x) * w / 6000), int(int64_t(a[k].y) * h / 4000));
        }
    }
};

// Builds each size's scene on first use and keeps it for the rest of the process, so every
// benchmark of that size shares the same pictures at either thread count; the unique_ptr keeps the
// returned reference fixed while the map grows.
Scene &SceneFor(const Size &size)
{
    static std::map<std::string, std::unique_ptr<Scene>> scenes;
    auto &slot = scenes[size.name];
    if (!slot)
        slot = std::make_unique<Scene>(size.width, size.height);
    return *slot;
}

// The progress pane's part of the work: the percentage kept, as the pane keeps it.
ProgressFn PaneSink()
{
    // Each call only stores the value, so the progress cost measured is the callback itself.
    return [last = -1](int percent) mutable { last = percent; };
}

// Sets the worker count of the row team and, with OpenCV, of OpenCV's pool to the same n for one
// benchmark; the destructor sets ours back to 0 when the benchmark function returns.
struct Threads
{
    explicit Threads(int n)
    {
        SetWorkerThreadCount(n);
#ifdef KURVEX_WITH_OPENCV
        cv::setNumThreads(n);
#endif
    }
    ~Threads()
    {
        SetWorkerThreadCount(0);
    }
};

// The goal given to paired::Ratio: 1.0 on one thread, 1.5 on several.
double Goal(int threads)
{
    return threads == 1 ? 1.0 : 1.5;
}

#ifdef KURVEX_WITH_OPENCV
// Wraps the picture's buffer, with its padded stride, as a three-channel Mat; a Mat over external
// data does not copy it, so the warps read and write the same bytes our routines use.
cv::Mat CvView(Picture &p)
{
    return cv::Mat(p.height, p.width, CV_8UC3, p.mem.data(), size_t(p.stride));
}

// Ours against OpenCV's warp of the same pixels, nearest neighbour, on as many threads.
template <class Ours, class Warp>
void AgainstOpenCV(benchmark::State &state, Ours ours, const char *warpName, Warp warp, const Size &size,
                   int threads)
{
    // ClobberMemory after the warp keeps the compiler from treating the writes to the target as
    // dead.
    const auto theirs = [&] {
        warp();
        benchmark::ClobberMemory();
    };
    paired::Ratio(state, ours, theirs,
                  {std::string("OpenCV ") + warpName + ", nearest, " + std::to_string(threads) + " thr.",
                   Goal(threads), size.minSampleSeconds});
}
#else
void NoOpenCV(benchmark::State &state)
{
    state.SkipWithError("OpenCV is not installed (scripts/bench installs it)");
}
#endif

void FourPoint(benchmark::State &state, [[maybe_unused]] const Size &size, [[maybe_unused]] int threads)
{
#ifdef KURVEX_WITH_OPENCV
    Scene &s = SceneFor(size);
    Threads use(threads);
    const ProgressFn sink = PaneSink();
    const auto ours = [&] {
        const Result<RectifyPass> pass =
            TransformFourPoint(s.source.ConstView(), s.target.View(), s.corners, sink);
        // Counts as done only when TransformFourPoint returned a result and the pass was not
        // stopped; this bool is what paired::Ratio receives.
        return pass && !pass->stopped;
    };
    // The same map: the picture inside the white border d comes from the quadrilateral.
    const int w = size.width, h = size.height, d = std::min(w / 12, h / 12);
    // The target rectangle inset by d on each side; at 24MP, d = min(500, 333) = 333.
    const cv::Point2f inner[4] = {{float(d), float(d)},
                                  {float(w - d), float(d)},
                                  {float(w - d), float(h - d)},
                                  {float(d), float(h - d)}};
    cv::Point2f quad[4];
    for (int k = 0; k < 4; ++k)
        quad[k] = cv::Point2f(float(s.corners[k].x), float(s.corners[k].y));
    // Maps the inset rectangle onto the quadrilateral, that is, target to source; WARP_INVERSE_MAP
    // makes warpPerspective use it as the destination-to-source map as it stands, and pixels that
    // fall outside the source come out white.
    const cv::Mat toSource = cv::getPerspectiveTransform(inner, quad);
    cv::Mat src = CvView(s.source), dst = CvView(s.target);
    AgainstOpenCV(
        state, ours, "warpPerspective",
        [&] {
            cv::warpPerspective(src, dst, toSource, dst.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                                cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
        },
        size, threads);
#else
    NoOpenCV(state);
#endif
}

void Affine(benchmark::State &state, [[maybe_unused]] const Size &size, [[maybe_unused]] int threads)
{
#ifdef KURVEX_WITH_OPENCV
    Scene &s = SceneFor(size);
    Threads use(threads);
    const ProgressFn sink = PaneSink();
    const auto ours = [&] {
        const Result<RectifyPass> pass =
            TransformAffine(s.source.ConstView(), s.target.View(), s.affine, sink, PollEscKey);
        // The same test as for the four-point pass; PollEscKey lets Esc stop the deskew, so each
        // run also pays for the poll.
        return pass && !pass->stopped;
    };
    // The deskew's own map from target to source pixels.
    const Point y = s.affine[0], o = s.affine[1], x = s.affine[2], c = s.affine[3];
    // a1 is minus the angle of the o-to-x side and a2 minus that of the y-to-o side, moved down by
    // pi when positive; at 24MP, o = (560, 3560), x = (5480, 3190) and y = (820, 300) give a1 =
    // -atan(-370/4920) ≈ 0.075 and a2 = -atan(3260/-260) ≈ 1.491, which becomes ≈ -1.651.
    const double a1 = -std::atan(double(x.y - o.y) / (x.x - o.x));
    double a2 = -std::atan(double(o.y - y.y) / (o.x - y.x));
    if (a2 > 0)
        a2 -= 3.14159265358979;
    // The rows of the 2 x 3 target-to-source matrix; the offsets keep the centre c fixed:
    // cos(a1)*c.x + cos(a2)*c.y + c.x - c.x*cos(a1) - c.y*cos(a2) = c.x, and likewise for y.
    double m[6] = {std::cos(a1),  std::cos(a2),  c.x - c.x * std::cos(a1) - c.y * std::cos(a2),
                   -std::sin(a1), -std::sin(a2), c.y + c.x * std::sin(a1) + c.y * std::sin(a2)};
    // The Mat wraps m without copying, so m has to live as long as toSource is used, which here is
    // within this function.
    const cv::Mat toSource(2, 3, CV_64F, m);
    cv::Mat src = CvView(s.source), dst = CvView(s.target);
    AgainstOpenCV(
        state, ours, "warpAffine",
        [&] {
            cv::warpAffine(src, dst, toSource, dst.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                           cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
        },
        size, threads);
#else
    NoOpenCV(state);
#endif
}

// The grey of every pixel, row by row, bands of rows on as many threads.
void PlainGrey(const DibBits &image, int threads)
{
    // Averages each pixel's three bytes into all three; the sum is at most 765, so the quotient
    // fits a byte.
    const auto band = [&image](int first, int last) {
        for (int y = first; y < last; ++y) {
            uint8_t *p = image.Row(y);
            for (int x = 0; x < image.width; ++x, p += 3)
                p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
        }
    };
    if (threads <= 1) {
        band(0, image.height);
        return;
    }
    // With 8 threads and 834 rows, helper t takes rows 834*t/8 up to 834*(t+1)/8 (104 to 208 for t
    // = 1, 729 to 834 for t = 7) and this thread takes 0 to 104; each jthread joins when the
    // vector is destroyed, so the function returns only after every band is done.
    std::vector<std::jthread> team;
    for (int t = 1; t < threads; ++t)
        team.emplace_back(band, int(int64_t(image.height) * t / threads),
                          int(int64_t(image.height) * (t + 1) / threads));
    band(0, image.height / threads);
}

void BlackWhite(benchmark::State &state, const Size &size, int threads)
{
    Scene &s = SceneFor(size);
    Threads use(threads);
    const ProgressFn sink = PaneSink();
    const DibBits image = s.target.View();
    // Both sides grey the same target view in place, as many times as Ratio runs them, so after
    // the first run every later run works on pixels that are already grey.
    paired::Ratio(
        state,
        [&] {
            GreyPixels(image, sink);
            benchmark::ClobberMemory();
        },
        [&] {
            PlainGrey(image, threads);
            benchmark::ClobberMemory();
        },
        {"plain grey loop, " + std::to_string(threads) + " thr.", Goal(threads), size.minSampleSeconds});
}

void RegisterAll()
{
    using Work = void (*)(benchmark::State &, const Size &, int);
    // Registers 3 works x 3 sizes x {8, 1} threads = 18 rows, named like
    // "Rectify/FourPoint/24MP/8threads" or "BlackWhite/1MP/1thread"; only the black-and-white rows
    // go without the Rectify group.
    const std::pair<const char *, Work> works[] = {
        {"FourPoint", FourPoint}, {"Affine", Affine}, {"BlackWhite", BlackWhite}};
    for (const auto &[name, work] : works)
        for (const Size &size : kSizes)
            for (const int threads : {8, 1}) {
                const std::string group = work == BlackWhite ? "" : "Rectify/";
                const std::string row = group + name + "/" + size.name + "/" + std::to_string(threads) +
                                        (threads == 1 ? "thread" : "threads");
                paired::Pairs(benchmark::RegisterBenchmark(row.c_str(), work, size, threads), size.pairs);
            }
}

} // namespace

int main(int argc, char **argv)
{
    // Registration is handed to RunBenchmarksWithApplication as a callback rather than done here.
    return RunBenchmarksWithApplication(argc, argv, RegisterAll);
}
