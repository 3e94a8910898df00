/*
 * Exercises the zoom level's arithmetic: image-to-screen and screen-to-image conversions that
 * truncate toward zero and clamp at the int limits, the magnification per zoom index, scroll
 * totals, stepping between levels, and the fill stretch. Fill behaves as a one-to-one mapping in
 * conversions and stands outside the up and down steps.
 */
#include "core/calibration/ZoomMapping.h"

#include <climits>
#include <gtest/gtest.h>

TEST(ZoomMapping, ConversionsTruncateTowardZero)
{
    struct Case
    {
        // Worked rows: at 25 %, -1 image unit becomes -1 / 4, truncated to 0 on screen, and -1
        // screen pixel is -4 in the image. At 1600 %, 33 becomes 528 on screen, and 33 / 16
        // truncates to 2.
        int zoom, in, toScreen, toImage;
    } cases[] = {{ZOOM_25, -1, 0, -4},    {ZOOM_50, -1, 0, -2},   {ZOOM_200, -1, -2, 0},
                 {ZOOM_800, 7, 56, 0},    {ZOOM_800, -7, -56, 0}, {ZOOM_25, -5, -1, -20},
                 {ZOOM_FILL, 13, 13, 13}, {ZOOM_100, -3, -3, -3}, {ZOOM_3200, 100, 3200, 3},
                 {ZOOM_1600, 33, 528, 2}};
    for (const Case &c : cases) {
        const ZoomMapping z(c.zoom);
        EXPECT_EQ(z.ImageToScreen(c.in), c.toScreen) << c.zoom << " " << c.in;
        EXPECT_EQ(z.ScreenToImage(c.in), c.toImage) << c.zoom << " " << c.in;
    }
}

TEST(ZoomMapping, MagnificationAndTotals)
{
    // Indexed by zoom level from 0 up to ZOOM_FILL, so the nine entries assume the levels are
    // numbered consecutively in this order; fill reports a magnification of 1.
    const int mags[] = {1, 1, 1, 2, 4, 8, 16, 32, 1};
    for (int i = 0; i <= ZOOM_FILL; ++i)
        EXPECT_EQ(ZoomMapping(i).Mag(), mags[i]);
    // At 25 % and 100 % the total is one less than the zoomed size (250 becomes 249, 1000 becomes
    // 999), at 200 % it is the full zoomed size, and fill takes the client size.
    EXPECT_EQ(ZoomMapping(ZOOM_25).ScrollTotal(1000, 800, Size()), Size(249, 199));
    EXPECT_EQ(ZoomMapping(ZOOM_100).ScrollTotal(1000, 800, Size()), Size(999, 799));
    EXPECT_EQ(ZoomMapping(ZOOM_200).ScrollTotal(1000, 800, Size()), Size(2000, 1600));
    EXPECT_EQ(ZoomMapping(ZOOM_FILL).ScrollTotal(1000, 800, Size(300, 200)), Size(300, 200));
}

TEST(ZoomMapping, HugePicturesSaturateInsteadOfOverflowing)
{
    // 70,000,000 × 32 is 2,240,000,000, beyond INT_MAX, so the result clamps at the limit of its
    // sign.
    EXPECT_EQ(ZoomMapping(ZOOM_3200).ImageToScreen(70000000), INT_MAX);
    EXPECT_EQ(ZoomMapping(ZOOM_3200).ImageToScreen(-70000000), INT_MIN);
    // Scaling INT_MAX up by four at 25 % would overflow, so it stays at INT_MAX.
    EXPECT_EQ(ZoomMapping(ZOOM_25).ScreenToImage(INT_MAX), INT_MAX);
}

TEST(ZoomMapping, UpAndDown)
{
    // -1 marks that no further level exists; from fill, both directions lead to 100 %.
    EXPECT_EQ(ZoomMapping(ZOOM_3200).Up(), -1);
    EXPECT_EQ(ZoomMapping(ZOOM_25).Down(), -1);
    EXPECT_EQ(ZoomMapping(ZOOM_FILL).Up(), ZOOM_100);
    EXPECT_EQ(ZoomMapping(ZOOM_FILL).Down(), ZOOM_100);
    EXPECT_EQ(ZoomMapping(ZOOM_100).Up(), ZOOM_200);
    EXPECT_EQ(ZoomMapping(ZOOM_50).Down(), ZOOM_25);
}

TEST(ZoomMapping, FillStretch)
{
    // The client coordinate is scaled by picture over client size: 250 * 1000 / 500 = 500, and 499
    // gives 998. A zero client size gives 0 rather than dividing by zero.
    EXPECT_EQ(FillClientToImage(0, 500, 1000), 0);
    EXPECT_EQ(FillClientToImage(250, 500, 1000), 500);
    EXPECT_EQ(FillClientToImage(499, 500, 1000), 998);
    EXPECT_EQ(FillClientToImage(10, 0, 1000), 0);
}
