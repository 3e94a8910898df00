// Where the zoomed picture stands: client points to image pixels, the kept centre, and the
// part of the picture one paint composes, for small pictures and for ones whose zoomed size
// does not fit an int.
#include "core/calibration/ScrollSizes.h"
#include "core/calibration/ViewGeometry.h"
#include "core/calibration/ViewPlacement.h"

#include <climits>
#include <gtest/gtest.h>

TEST(ViewGeometry, ClientPointsToImagePixels)
{
    struct Case
    {
        int zoom;
        Point client, scroll;
        Point pixel;
    };
    const Case cases[] = {
        {ZOOM_200, Point(11, 5), Point(0, 0), Point(5, 2)},
        {ZOOM_800, Point(3, 4), Point(84, 40), Point(10, 5)},
        {ZOOM_25, Point(-1, 2), Point(10, 0), Point(36, 8)},
        // Fill: the share of the client area, the scroll ignored.
        {ZOOM_FILL, Point(250, 100), Point(7, 7), Point(500, 150)},
        {ZOOM_FILL, Point(499, 199), Point(0, 0), Point(998, 298)},
        // A point plus a scroll beyond the int range saturates instead of wrapping.
        {ZOOM_100, Point(10, 0), Point(INT_MAX - 5, 0), Point(INT_MAX, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            ClientToImageUnclamped(ZoomMapping(c.zoom), c.client, c.scroll, Size(500, 200), Size(1000, 300)),
            c.pixel)
            << c.zoom << " " << c.client.x << "," << c.client.y;
}

TEST(ViewPlacement, PixelUnderAClientPoint)
{
    struct Case
    {
        int zoom;
        Point client, scroll;
        std::optional<Point> pixel, clamped;
    };
    const Size client(200, 100), picture(300, 80);
    const Case cases[] = {
        {ZOOM_200, Point(11, 5), Point(0, 0), Point(5, 2), Point(5, 2)},
        {ZOOM_100, Point(199, 99), Point(100, 0), std::nullopt, Point(299, 79)}, // below the picture
        {ZOOM_100, Point(-1, 10), Point(50, 0), std::nullopt, Point(49, 10)},    // left of the client area
        {ZOOM_100, Point(200, 10), Point(0, 0), std::nullopt, Point(200, 10)},   // right of it
        {ZOOM_400, Point(5, 5), Point(1196, 316), std::nullopt, Point(299, 79)},
        {ZOOM_25, Point(10, 3), Point(0, 0), Point(40, 12), Point(40, 12)},
        // Fill: the client area's share of the picture.
        {ZOOM_FILL, Point(100, 50), Point(9, 9), Point(150, 40), Point(150, 40)},
    };
    for (const Case &c : cases) {
        const ViewPlacement place{ZoomMapping(c.zoom), c.scroll, client, picture};
        EXPECT_EQ(place.PixelAt(c.client), c.pixel) << c.zoom << " " << c.client.x << "," << c.client.y;
        EXPECT_EQ(place.PixelClampedAt(c.client), c.clamped)
            << c.zoom << " " << c.client.x << "," << c.client.y;
    }
    // No picture, no pixel.
    const ViewPlacement empty{ZoomMapping(ZOOM_100), Point(0, 0), client, Size()};
    EXPECT_FALSE(empty.HasPicture());
    EXPECT_EQ(empty.PixelAt(Point(1, 1)), std::nullopt);
    EXPECT_EQ(empty.PixelClampedAt(Point(1, 1)), std::nullopt);
}

TEST(ViewPlacement, ExtentAndScreenPoints)
{
    const ViewPlacement place{ZoomMapping(ZOOM_3200), Point(INT_MAX - 5, 7), Size(200, 100),
                              Size(70000000, 3)};
    EXPECT_EQ(place.Extent(), Size(INT_MAX, 96));
    // Saturating: a point plus a scroll beyond the int range stops at its end.
    EXPECT_EQ(place.ScreenPoint(Point(10, 3)), Point(INT_MAX, 10));
    EXPECT_EQ((ViewPlacement{ZoomMapping(ZOOM_50), Point(), Size(), Size(301, 80)}).Extent(), Size(150, 40));
}

TEST(ViewGeometry, CentreAndTheScrollThatKeepsIt)
{
    const Size picture(1000, 800), client(300, 200);
    EXPECT_EQ(CenterImagePoint(ZoomMapping(ZOOM_100), picture, client, Point(400, 300)), Point(550, 400));
    // A direction in which the zoomed picture fits the client takes the picture's middle.
    EXPECT_EQ(CenterImagePoint(ZoomMapping(ZOOM_25), picture, client, Point(0, 0)), Point(500, 400));
    EXPECT_EQ(CenterImagePoint(ZoomMapping(ZOOM_FILL), picture, client, Point(9, 9)), Point(500, 400));
    const Point limit(4000 - 300, 3200 - 200);
    EXPECT_EQ(CenterScrollPosition(ZoomMapping(ZOOM_400), Point(550, 400), client, limit),
              Point(550 * 4 - 150, 400 * 4 - 100));
    EXPECT_EQ(CenterScrollPosition(ZoomMapping(ZOOM_400), Point(10, 999), client, limit), Point(0, limit.y));
    EXPECT_EQ(KeepPointScrollPosition(ZoomMapping(ZOOM_800), Point(100, 100), Point(5, 7), Point(0, 10000)),
              Point(0, 793));

    // 70 million rows at 3200 %: the zoomed height saturates, the centre stays on the picture.
    const Size tall(1, 70000000);
    const Point bottom(0, INT_MAX - 200);
    const Point c = CenterImagePoint(ZoomMapping(ZOOM_3200), tall, client, bottom);
    EXPECT_EQ(c, Point(0, (INT_MAX - 100) / 32));
    EXPECT_EQ(
        CenterScrollPosition(ZoomMapping(ZOOM_3200), Point(0, 69999999), client, Point(0, INT_MAX - 200)),
        Point(0, INT_MAX - 200));
}

TEST(ViewGeometry, PictureLayoutPerZoom)
{
    struct Case
    {
        int zoom;
        Size picture;
        Point scroll;
        int bw, bh;
        Point bufferAt;
        Rect clip, visible, source, destination;
    };
    const Case cases[] = {
        // 100 %: the visible part plus two pixels and one.
        {ZOOM_100, Size(1000, 800), Point(123, 45), 163, 123, Point(123, 45), Rect(0, 0, 160, 120),
         Rect(0, 0, 160, 120), Rect(123, 45, 286, 168), Rect(0, 0, 163, 123)},
        // 800 %: the buffer starts at the edge of the first, partly visible pixel.
        {ZOOM_800, Size(1000, 800), Point(13, 21), 177, 137, Point(8, 16), Rect(0, 0, 160, 120),
         Rect(5, 5, 165, 125), Rect(1, 2, 23, 19), Rect(0, 0, 176, 136)},
        // 25 %: whole blocks of four only.
        {ZOOM_25, Size(1003, 801), Point(5, 3), 163, 123, Point(5, 3), Rect(0, 0, 160, 120),
         Rect(0, 0, 160, 120), Rect(20, 12, 672, 504), Rect(0, 0, 163, 123)},
        // A picture smaller than the client: the clip stops at it.
        {ZOOM_200, Size(50, 40), Point(0, 0), 165, 125, Point(0, 0), Rect(0, 0, 100, 80), Rect(0, 0, 100, 80),
         Rect(0, 0, 50, 40), Rect(0, 0, 100, 80)},
        {ZOOM_50, Size(7, 3), Point(0, 0), 163, 123, Point(0, 0), Rect(0, 0, 3, 1), Rect(0, 0, 3, 1),
         Rect(0, 0, 6, 2), Rect(0, 0, 3, 1)},
        // Scrolled to the saturated end of a 70-million-row picture at 3200 %.
        {ZOOM_3200, Size(3, 70000000), Point(0, INT_MAX - 120), 225, 161, Point(0, INT_MAX - 127),
         Rect(0, 0, 96, 120), Rect(0, 7, 96, 127), Rect(0, 67108860, 3, 67108865), Rect(0, 0, 96, 160)},
    };
    for (const Case &c : cases) {
        const PictureLayout l =
            ComputePictureLayout(ZoomMapping(c.zoom), c.picture, Size(160, 120), c.scroll);
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(l.bufferWidth, c.bw);
        EXPECT_EQ(l.bufferHeight, c.bh);
        EXPECT_EQ(l.bufferAt, c.bufferAt);
        EXPECT_EQ(l.clip, c.clip);
        EXPECT_EQ(l.visible, c.visible);
        EXPECT_EQ(l.source, c.source);
        EXPECT_EQ(l.destination, c.destination);
    }
    // Fill stretches the whole picture onto the client plus three.
    const PictureLayout fill =
        ComputePictureLayout(ZoomMapping(ZOOM_FILL), Size(1000, 800), Size(160, 120), Point());
    EXPECT_EQ(fill.source, Rect(0, 0, 1000, 800));
    EXPECT_EQ(fill.destination, Rect(0, 0, 163, 123));
    EXPECT_EQ(fill.visible, Rect(0, 0, 160, 120));
}

TEST(ScrollSizes, FixedOrClientPageAndTheBarsTheyGive)
{
    CScrollSizes s;
    // The class library's defaults: a tenth of the total per page, a tenth of that per line.
    s.Set(Size(1000, 50));
    CScrollSizes::Bars b = s.ForClient(Size(300, 200));
    EXPECT_EQ(b.maxX, 700);
    EXPECT_EQ(b.maxY, 0);
    EXPECT_EQ(b.pageX, 100);
    EXPECT_EQ(b.pageY, 5);
    EXPECT_EQ(b.lineX, 10);
    EXPECT_EQ(b.lineY, 1);
    // A fixed page taken while the window was still tiny stays that small.
    s.Set(Size(3000, 2000), Size(98, 28), Size(1, 1));
    b = s.ForClient(Size(460, 300));
    EXPECT_EQ(b.pageX, 98);
    EXPECT_EQ(b.pageY, 28);
    // A client page is the client, whatever size it has now.
    s.SetClientPage(Size(3000, 2000), Size(4, 4));
    for (Size client : {Size(98, 28), Size(460, 300), Size(1900, 1000)}) {
        b = s.ForClient(client);
        EXPECT_EQ(b.pageX, client.cx);
        EXPECT_EQ(b.pageY, client.cy);
        EXPECT_EQ(b.maxX, 3000 - client.cx);
        EXPECT_EQ(b.lineX, 4);
    }
    EXPECT_EQ(s.Total(), Size(3000, 2000));
    // The saturated total of a huge picture.
    s.SetClientPage(Size(INT_MAX, 1), Size(32, 32));
    b = s.ForClient(Size(200, 150));
    EXPECT_EQ(b.maxX, INT_MAX - 200);
    EXPECT_EQ(b.maxY, 0);
}
