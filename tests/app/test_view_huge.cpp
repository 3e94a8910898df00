// A picture with a side of 70 million pixels (as a TIFF reader delivers a 1 x 70,000,000
// scan line) through every zoom: totals, conversions, the centre, scrolling to the ends,
// handles and points far out, the paint and the mouse. At 3200 % its screen size does not
// fit an int; nothing may overflow (a build with -fsanitize=undefined checks that) and the
// picture must still show where the scroll range reaches.
#include "res/Resources.h"
#include "test_models.h"
#include "test_view_support.h"
#include "view/ViewTool.h"

#include <gtest/gtest.h>

#include <climits>

using namespace viewtest;
using V = CKurvexView;

namespace {

constexpr int kLong = 70000000;
// The last image pixel whose 32 x 32 block lies wholly within the int range.
constexpr int kFar = 67108862;

// 1 bit per pixel, white, with one black pixel at (far, 0) or (0, far). Made with Create, so
// that the untouched rows cost no memory.
CDibImage LongPicture(bool wide)
{
    CDibImage img;
    if (!img.Create(wide ? kLong : 1, wide ? 1 : kLong, 1))
        return img;
    const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    img.SetColorTable(0, 2, table);
    img.SetPixelRGB(wide ? kFar : 0, wide ? 0 : kFar, 0, 0, 0);
    return img;
}

class CountingTool : public CViewTool
{
  public:
    bool OnPress(ViewMouseContext &ctx) override
    {
        last = ctx.L;
        ++events;
        return true;
    }
    void OnMove(ViewMouseContext &ctx) override
    {
        last = ctx.L;
        ++events;
    }
    void OnRelease(ViewMouseContext &ctx) override
    {
        last = ctx.L;
        ++events;
    }
    Point last;
    int events = 0;
};

} // namespace

TEST(ViewHugePicture, EveryZoomWorksWithoutOverflow)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "70,000,000 x 1" : "1 x 70,000,000");
        ViewHost host(200, 150);
        CKurvexView &v = host.v();
        v.TakePictures(LongPicture(wide), LongPicture(wide));
        ASSERT_FALSE(v.m_imgSource.IsNull());
        ASSERT_FALSE(v.m_imgProcess.IsNull());
        auto *tool = static_cast<CountingTool *>(v.AddTool(std::make_unique<CountingTool>()));
        const auto along = [wide](int a) { return wide ? Point(a, 0) : Point(0, a); };
        // Picked points and a curve out to the far end of the picture.
        v.m_points = PointsInSlots({{0, along(kLong - 1)}, {1, along(kFar)}});
        v.ToolHost().SelectPoint(along(kFar));
        const Point curve[3] = {along(0), along(kLong / 2), along(kLong - 1)};
        v.m_graph = CurveThrough({curve[0], curve[1], curve[2]});

        for (int id = ID_ZOOM_25; id <= ID_ZOOM_FILL; ++id) {
            SCOPED_TRACE(id - ID_ZOOM_25);
            v.OnZoom(id);
            const Size total = v.GetTotalSize();
            const int alongTotal = wide ? total.cx : total.cy;
            EXPECT_GT(alongTotal, 0);
            const Point limit(v.GetScrollLimitH(), v.GetScrollLimitV());
            for (Point scroll : {Point(0, 0), Point(limit.x / 2, limit.y / 2), limit}) {
                host.ScrollTo(scroll.x, scroll.y);
                const Point c = v.GetCenterImagePoint();
                EXPECT_GE(c.x, 0);
                EXPECT_GE(c.y, 0);
                EXPECT_LE(wide ? c.x : c.y, kLong);
                Point px;
                EXPECT_TRUE(v.ClientToImagePixelClamped(Point(199, 149), px));
                v.ClientToImagePixel(Point(199, 149), px);
                v.GetPixelScreenRectClipped(curve[2].x, curve[2].y);
                v.GetPixelScreenRect(-kLong, -kLong);
                v.OnShowSourceImage();
                host.Render();
                v.OnShowProcessingImage();
                host.Render();
                v.OnLButtonDown(MK_LBUTTON, Point(199, 149));
                v.OnMouseMove(MK_LBUTTON, Point(250, 300));
                v.OnLButtonUp(0, Point(-20, -30));
                if (id == ID_ZOOM_FILL)
                    break;
            }
        }
        // Up and down through every zoom keeps the centre on the picture.
        v.OnZoom(ID_ZOOM_25);
        for (int i = 0; i < 8; ++i) {
            v.OnZoomUp();
            const Point c = v.GetCenterImagePoint();
            EXPECT_LE(wide ? c.x : c.y, kLong);
        }
        EXPECT_EQ(v.m_nZoomIndex, V::ZOOM_3200);
        for (int i = 0; i < 8; ++i)
            v.OnZoomDown();
        EXPECT_EQ(v.m_nZoomIndex, V::ZOOM_25);
        EXPECT_GT(tool->events, 0);

        // At 3200 % the scroll range ends at the int range; the picture shows up to there,
        // with the black pixel at its place.
        v.OnZoom(ID_ZOOM_3200);
        const Size total = v.GetTotalSize();
        EXPECT_EQ(wide ? total.cx : total.cy, INT_MAX);
        const Point end(v.GetScrollLimitH(), v.GetScrollLimitV());
        host.ScrollTo(end.x, end.y);
        const int at = kFar * 32 - (wide ? end.x : end.y); // the black block's client position
        ASSERT_GT(at, 0);
        ASSERT_LT(at + 32, wide ? 200 : 150);
        for (int mode : {V::DISPLAY_SOURCE, V::DISPLAY_PROCESSING}) {
            Show(v, mode);
            const QImage img = host.Render();
            const auto pixel = [&](int a, int b) { return wide ? Rgb(img, a, b) : Rgb(img, b, a); };
            EXPECT_EQ(pixel(at + 3, 5), 0xFF000000u) << mode;
            EXPECT_EQ(pixel(at + 5, 25), 0xFF000000u) << mode;
            EXPECT_EQ(pixel(at - 27, 5), kWhite) << mode;
            // The mouse over the black block names its pixel.
            Point px;
            ASSERT_TRUE(v.ClientToImagePixel(wide ? Point(at + 3, 5) : Point(5, at + 3), px));
            EXPECT_EQ(px, along(kFar));
        }
    }
}
