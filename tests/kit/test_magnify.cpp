// The enlarging zooms' copy must hold exactly what StretchDib gives for a whole-pixel
// enlargement, at every depth and magnification, inside any clip.
#include "platform/Magnify.h"
#include "platform/Stretch.h"
#include "random_picture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <random>

namespace {

// Wraps the shared generator: even seeds give top-down rows and odd seeds bottom-up, and every
// byte is uniform in 0 to 255. Because the test bumps the seed per depth, starting at 3, the
// depths alternate row order.
CDibImage RandomPicture(int w, int h, int bpp, bool alpha, unsigned seed)
{
    std::uniform_int_distribution<int> byte(0, 255);
    return ::RandomPicture(w, h, bpp, seed % 2 == 0, alpha, seed,
                           [&](std::mt19937 &rng) { return byte(rng); });
}

} // namespace

TEST(Magnify, EqualsTheStretchOfWholePixels)
{
    struct Case
    {
        int bpp;
        bool alpha;
    };
    const Case depths[] = {{1, false},  {4, false},  {8, false}, {16, false},
                           {24, false}, {32, false}, {32, true}};
    struct Part
    {
        Rect src;
        Rect clip;
    };
    // Parts of a 41 x 29 picture, clips inside, across and beyond the enlarged rectangle.
    const Part parts[] = {
        {Rect(0, 0, 41, 29), Rect(0, 0, 1000, 1000)},
        {Rect(3, 5, 20, 17), Rect(2, 3, 61, 50)},
        {Rect(40, 28, 41, 29), Rect(1, 1, 7, 5)},
        {Rect(7, 0, 15, 29), Rect(5, 9, 6, 200)},
    };
    unsigned seed = 3;
    for (const Case &c : depths) {
        const CDibImage src = RandomPicture(41, 29, c.bpp, c.alpha, seed++);
        ASSERT_FALSE(src.IsNull());
        for (int mag : {1, 2, 3, 4, 8, 16, 32}) {
            for (const Part &p : parts) {
                SCOPED_TRACE(testing::Message() << c.bpp << " bits, alpha " << c.alpha << ", x" << mag
                                                << ", part " << p.src.left << "," << p.src.top);
                // Both targets start with the same fill. Pixels outside the clip, or outside the
                // enlarged rectangle, must then stay equal, and any stray write shows as a
                // mismatch.
                QImage got(300, 200, QImage::Format_RGB32), want(300, 200, QImage::Format_RGB32);
                got.fill(0xFF123456);
                want.fill(0xFF123456);
                MagnifyDib(src, p.src, mag, got, p.clip);
                // The reference rectangle starts at the origin and is the source part times mag.
                // For example, part (3,5)-(20,17) at x3 is 17 x 12 pixels, enlarged to 51 x 36.
                StretchDib(src, p.src, want, Rect(0, 0, p.src.Width() * mag, p.src.Height() * mag), p.clip,
                           StretchMode::AndScans);
                // Counts every differing pixel over the whole 300 x 200 target, so one expectation
                // reports the total instead of stopping at the first.
                int wrong = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 300; ++x)
                        wrong += got.pixel(x, y) != want.pixel(x, y);
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(Magnify, RefusesWhatItCannotCopy)
{
    const CDibImage src = RandomPicture(10, 10, 24, false, 1);
    QImage dst(40, 40, QImage::Format_RGB32);
    dst.fill(0xFF123456);
    // The first call's source part, (5,5)-(11,8), reaches past the 10 x 10 picture's right edge.
    // This call, and the two after it, must leave the target untouched.
    MagnifyDib(src, Rect(5, 5, 11, 8), 2, dst, Rect(0, 0, 40, 40)); // leaves the picture
    // Magnification 0 is refused the same way.
    MagnifyDib(src, Rect(0, 0, 4, 4), 0, dst, Rect(0, 0, 40, 40));
    // An ARGB32 target is refused too, even though the source part and magnification would be
    // accepted.
    QImage argb(40, 40, QImage::Format_ARGB32);
    argb.fill(0xFF123456);
    MagnifyDib(src, Rect(0, 0, 4, 4), 2, argb, Rect(0, 0, 40, 40));
    // Every pixel of both targets must still hold the fill, so any partial write is caught.
    for (const QImage *img : {&dst, &argb})
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(img->pixel(x, y), 0xFF123456u);
}
