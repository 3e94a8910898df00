#include "core/pictures/BwConvert.h"

#include "core/pictures/RowTeam.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

constexpr uint8_t Grey(unsigned b, unsigned g, unsigned r)
{
    return uint8_t((b + g + r) / 3);
}

template <int Bytes> void GreyRow(uint8_t *p, int width)
{
    for (int x = 0; x < width; ++x, p += Bytes) {
        const uint8_t g = Grey(p[0], p[1], p[2]);
        p[0] = p[1] = p[2] = g;
    }
}

} // namespace

void GreyColorTable(const DibBits &image)
{
    if (!image.colors || image.bpp < 1 || image.bpp > 8)
        return;
    const int count = std::min(image.colorCount, 1 << image.bpp);
    for (int i = 0; i < count; ++i) {
        RGBQUAD &q = image.colors[i];
        q.rgbBlue = q.rgbGreen = q.rgbRed = Grey(q.rgbBlue, q.rgbGreen, q.rgbRed);
    }
}

void GreyPixels(const DibBits &image, const ProgressFn &progress)
{
    const int width = image.width, height = image.height;
    RowProgress report(progress, height);
    report.Report(0);
    const bool known = image.bits && width > 0 && (image.bpp == 24 || image.bpp == 32) &&
                       std::abs(int64_t(image.pitch)) >= int64_t(width) * (image.bpp / 8);
    if (!known) {
        // Nothing to grey, but the pass is over: the bar ends full rather than empty.
        report.Report(height);
        return;
    }
    std::atomic<int> done{0};
    const RowTeam::Job rows = [&](int first, int last, int) {
        for (int y = first; y < last; ++y) {
            if (image.bpp == 24)
                GreyRow<3>(image.Row(y), width);
            else
                GreyRow<4>(image.Row(y), width);
        }
        done.fetch_add(last - first, std::memory_order_relaxed);
    };
    RowTeam team(WorkerThreadsFor(int64_t(width) * height, height));
    constexpr int kChunkRows = 16; // enough work for one take, small enough to share out
    team.Run(
        0, height, rows, [&] { report.Report(done.load(std::memory_order_relaxed)); }, kChunkRows);
}
