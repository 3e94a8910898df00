// The pixel-information tip as a window: its lines from a real bitmap, where it goes beside
// the pixel's rectangle, what it paints, and that it leaves focus and activation alone.
#include "core/pictures/DibImage.h"
#include "core/pictures/PixelInfo.h"
#include "view/PixelTip.h"

#include "support/Wait.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <utility>

namespace {

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Scans rows top up to bottom (exclusive), clamped so that the one-pixel frame on every side is
// never read, and returns true at the first pixel whose RGB differs from the background; alpha is
// masked off. For example, a band starting at 0 is scanned from row 1.
bool HasInk(const QImage &img, int top, int bottom, QRgb background)
{
    for (int y = std::max(top, 1); y < std::min(bottom, img.height() - 1); ++y)
        for (int x = 1; x < img.width() - 1; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                return true;
    return false;
}

} // namespace

// A 4x3 24-bit bitmap with pixel (1,0) set to R 0x12, G 0x34, B 0x56; the expected lines show
// PixData listing those bytes in the reverse of R, G, B order.
TEST(PixelTip, ShowsThePixelsLinesBesideItsRectangle)
{
    CDibImage img;
    ASSERT_TRUE(img.Create(4, 3, 24));
    img.SetPixelRGB(1, 0, 0x12, 0x34, 0x56);

    QWidget view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    CPixelTipWnd tip;
    tip.SetText(QString::fromStdString(PixelTipText(std::as_const(img).Bits(), 1, 0)));
    EXPECT_EQ(tip.Lines(), QStringList({"X : 1    Y : 0", "R : 12", "G : 34", "B : 56", "Depth : 24-bit",
                                        "PixData : 56 34 12"}));
    // The pixel's rectangle is in global coordinates, the same ones Show and the tip's geometry
    // use: the view's (40,50) mapped to the screen, 8 by 8.
    const QRect pixel(view.mapToGlobal(QPoint(40, 50)), QSize(8, 8));
    tip.Show(&view, pixel);
    KX_WAIT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.parentWidget(), &view);
    EXPECT_TRUE(tip.isWindow());
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(tip.windowType(), Qt::ToolTip);
    // The frame as well as the body stays off the pixel, and the tip lies to its right and below
    // it.
    EXPECT_FALSE(tip.frameGeometry().intersects(pixel));
    EXPECT_GT(tip.x(), pixel.right());
    EXPECT_GT(tip.y(), pixel.bottom());

    // A frame in the text colour, the lines one below the other on the tip's background.
    const QImage shot = tip.grab().toImage();
    // Frame and background are told apart by the palette's tooltip colours, so the test stops if
    // the two are equal.
    const QRgb text = tip.palette().color(QPalette::ToolTipText).rgb();
    const QRgb base = tip.palette().color(QPalette::ToolTipBase).rgb();
    ASSERT_NE(text & 0xFFFFFF, base & 0xFFFFFF);
    // The top-left, top-right, bottom-left and top-middle pixels all lie on the frame.
    for (auto [x, y] :
         {std::pair{0, 0}, {shot.width() - 1, 0}, {0, shot.height() - 1}, {shot.width() / 2, 0}})
        EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, text & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, base & 0xFFFFFF);
    const int lineHeight = QFontMetrics(tip.font()).height();
    // The six lines are expected centred in height: a 110-pixel shot with 16-pixel lines gives top
    // = (110 - 96) / 2 = 7.
    const int top = (shot.height() - 6 * lineHeight) / 2;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(HasInk(shot, top + i * lineHeight, top + (i + 1) * lineHeight, base)) << "line " << i;
    EXPECT_FALSE(HasInk(shot, 1, top, base));
    EXPECT_FALSE(HasInk(shot, top + 6 * lineHeight, shot.height() - 1, base));

    // Once hidden, new text changes the lines but does not show the tip again.
    tip.Hide();
    KX_WAIT_TRUE(!tip.isVisible());
    tip.SetText("X : 2    Y : 0");
    EXPECT_FALSE(tip.isVisible());
}

TEST(PixelTip, MoreTextMakesAShownTipBigger)
{
    QWidget view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CPixelTipWnd tip(&view);
    // A carriage return separates lines, so this text gives two.
    tip.SetText("X : 1    Y : 1\rPixData : 01");
    tip.Show(&view, QRect(view.mapToGlobal(QPoint(5, 5)), QSize(1, 1)));
    KX_WAIT_TRUE(tip.isVisible());
    const QSize small = tip.size();
    tip.SetText("X : 1    Y : 1\rR : 00\rG : 00\rB : 00\rDepth : 8-bit\rIndexed\rMaxColorTableEntries : "
                "256\rPixData : 01");
    EXPECT_EQ(tip.Lines().size(), 8);
    EXPECT_GT(tip.width(), small.width());
    // Going from two lines to eight adds exactly six line heights; the width grows because the
    // longest new line is wider.
    EXPECT_EQ(tip.height() - small.height(), 6 * QFontMetrics(tip.font()).height());
}

// PlaceBeside is called on its own against an 800x600 screen. With a 120x90 tip, the pixel at x
// 700..731 leaves no room on the right (732 + 120 > 800), so the tip goes left. The pixel at y
// 540..547 leaves none below (548 + 90 > 600), so it goes above. The corner case flips both.
TEST(PixelTip, PlacesItselfOnTheScreenBesideThePixel)
{
    const QRect screen(0, 0, 800, 600);
    const QSize size(120, 90);
    struct Case
    {
        const char *name;
        QRect pixel;
        bool right, below;
    } cases[] = {
        {"open space", QRect(100, 100, 1, 1), true, true},
        {"near the right edge", QRect(700, 100, 32, 32), false, true},
        {"near the bottom", QRect(100, 540, 8, 8), true, false},
        {"in the corner", QRect(780, 590, 4, 4), false, false},
    };
    for (const Case &c : cases) {
        const QRect tip(CPixelTipWnd::PlaceBeside(size, c.pixel, screen), size);
        EXPECT_TRUE(screen.contains(tip)) << c.name;
        EXPECT_FALSE(tip.intersects(c.pixel)) << c.name;
        EXPECT_EQ(tip.left() > c.pixel.right(), c.right) << c.name;
        EXPECT_EQ(tip.top() > c.pixel.bottom(), c.below) << c.name;
    }

    // The same with the window on the real screen, at its bottom-right corner.
    QWidget view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CPixelTipWnd tip;
    tip.SetText("X : 1    Y : 1\rPixData : 01");
    const QRect area = ScreenArea();
    // The pixel ends two pixels in from the bottom-right of the available area, so the tip must
    // flip both ways to stay on screen.
    const QRect pixel(area.right() - 9, area.bottom() - 9, 8, 8);
    tip.Show(&view, pixel);
    KX_WAIT_TRUE(tip.isVisible());
    EXPECT_TRUE(area.contains(tip.geometry()));
    EXPECT_FALSE(tip.geometry().intersects(pixel));
}

// The edit has focus before the tip shows; the keys typed afterwards must still reach it, and the
// window must stay the active one.
TEST(PixelTip, LeavesFocusAndActivationAlone)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    KX_WAIT_TRUE(edit->hasFocus());

    CPixelTipWnd tip;
    tip.SetText("X : 0    Y : 0");
    tip.Show(&window, QRect(window.mapToGlobal(QPoint(2, 2)), QSize(1, 1)));
    KX_WAIT_TRUE(tip.isVisible());
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::keyClicks(edit, "12");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(edit->hasFocus());
}
