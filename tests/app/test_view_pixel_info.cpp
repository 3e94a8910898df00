// The position and colour panes and the pixel-information tip as the mouse moves over the
// view in the running program: the texts at every depth, the image each display mode reads,
// the panes emptied off the picture and in graph mode, and the "Pixel Information" command.
#include "test_view_in_frame.h"

#include "view/PixelTip.h"

#include <cstring>

namespace {

using V = CKurvexView;

class ViewPixelInfo : public ViewInFrameTest
{
  protected:
    CPixelTipWnd *Tip() const { return View()->m_wndPixelTip; }
    // A client point of an image pixel at 400 %, inside it.
    static QPoint At(int x, int y) { return QPoint(4 * x + 1, 4 * y + 2); }
};

uint8_t *PixelByte(CDibImage &img, int x, int y)
{
    return img.WritableBits().Row(y) + (x * img.GetBPP()) / 8;
}

void SetEntry(CDibImage &img, unsigned i, uint8_t r, uint8_t g, uint8_t b)
{
    RGBQUAD q;
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    img.SetColorTable(i, 1, &q);
}

} // namespace

TEST_F(ViewPixelInfo, TipAndPanesAtEveryDepth)
{
    struct Case
    {
        int bpp, width, x, y;
        std::vector<uint8_t> bytes; // from the pixel's first byte on
        int entry;                  // colour-table entry given R, G, B, or -1
        uint8_t r, g, b;
        const char *colour, *tip;
    };
    const Case cases[] = {
        // A 1-bit picture of width 13: column 9 lies in bit 6 of the row's second byte.
        {1,
         13,
         9,
         2,
         {0x40},
         1,
         0xAA,
         0xBB,
         0xCC,
         " AA BB CC",
         "X : 9    Y : 2\rR : AA\rG : BB\rB : CC\rDepth : 1-bit\rIndexed\rMaxColorTableEntries : 2\r"
         "PixData : 01000000  bit6"},
        {4,
         8,
         3,
         1,
         {0x5A},
         10,
         0x10,
         0x20,
         0x30,
         " 10 20 30",
         "X : 3    Y : 1\rR : 10\rG : 20\rB : 30\rDepth : 4-bit\rIndexed\rMaxColorTableEntries : 16\r"
         "PixData : 5A LOWER 4bits"},
        {4,
         8,
         2,
         1,
         {0x5A},
         5,
         0x01,
         0x02,
         0x03,
         " 01 02 03",
         "X : 2    Y : 1\rR : 01\rG : 02\rB : 03\rDepth : 4-bit\rIndexed\rMaxColorTableEntries : 16\r"
         "PixData : 5A UPPER 4bits"},
        {8,
         9,
         5,
         0,
         {0x7F},
         0x7F,
         0xFE,
         0xDC,
         0xBA,
         " FE DC BA",
         "X : 5    Y : 0\rR : FE\rG : DC\rB : BA\rDepth : 8-bit\rIndexed\rMaxColorTableEntries : 256\r"
         "PixData : 7F"},
        // 5-5-5: red and blue full, green none.
        {16,
         7,
         1,
         1,
         {0x1F, 0x7C},
         -1,
         0,
         0,
         0,
         " FF 00 FF",
         "X : 1    Y : 1\rR : FF\rG : 00\rB : FF\rDepth : 16-bit\rPixData : 1F 7C"},
        // R 0x12, G 0x34, B 0x56: the bytes in memory order are blue first.
        {24,
         6,
         2,
         1,
         {0x56, 0x34, 0x12},
         -1,
         0,
         0,
         0,
         " 12 34 56",
         "X : 2    Y : 1\rR : 12\rG : 34\rB : 56\rDepth : 24-bit\rPixData : 56 34 12"},
        {32,
         5,
         0,
         2,
         {0x56, 0x34, 0x12, 0x9A},
         -1,
         0,
         0,
         0,
         " 12 34 56",
         "X : 0    Y : 2\rR : 12\rG : 34\rB : 56\rDepth : 32-bit\rPixData : 56 34 12 9A"},
    };
    SetPicture(Picture(4, 4));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_PIXEL_INFO));
    ASSERT_TRUE(View()->m_bPixelInfo);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tip);
        CDibImage img = Picture(c.width, 4, c.bpp);
        std::memcpy(PixelByte(img, c.x, c.y), c.bytes.data(), c.bytes.size());
        if (c.entry >= 0)
            SetEntry(img, unsigned(c.entry), c.r, c.g, c.b);
        SetPicture(std::move(img));
        View()->OnZoom(ID_ZOOM_400);
        QTest::mouseMove(Port(), At(c.x, c.y));
        EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QStringLiteral(" X: %1,  Y: %2").arg(c.x).arg(c.y));
        EXPECT_EQ(Pane(ID_INDICATOR_COLOR), QString::fromLatin1(c.colour));
        EXPECT_EQ(Tip()->GetText(), QString::fromLatin1(c.tip));
        KX_WAIT_TRUE(Tip()->isVisible());
        // Beside the pixel, never over it.
        const QRect pixel(Port()->mapToGlobal(QPoint(4 * c.x, 4 * c.y)), QSize(4, 4));
        EXPECT_FALSE(Tip()->frameGeometry().intersects(pixel));
    }
}

TEST_F(ViewPixelInfo, EachModeReadsItsImageAndGraphModeShowsNothing)
{
    CDibImage img = Picture(40, 30);
    img.SetPixelRGB(10, 20, 0x12, 0x34, 0x56);
    SetPicture(std::move(img));
    View()->m_imgProcess.SetPixelRGB(10, 20, 0xAB, 0xCD, 0xEF);
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_PIXEL_INFO));
    View()->OnZoom(ID_ZOOM_400);

    QTest::mouseMove(Port(), At(10, 20));
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QStringLiteral(" X: 10,  Y: 20"));
    EXPECT_EQ(Pane(ID_INDICATOR_COLOR), QStringLiteral(" 12 34 56"));
    EXPECT_TRUE(Tip()->GetText().startsWith(QStringLiteral("X : 10    Y : 20\rR : 12\r")));

    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    QTest::mouseMove(Port(), At(10, 20) + QPoint(1, 0));
    EXPECT_EQ(Pane(ID_INDICATOR_COLOR), QStringLiteral(" AB CD EF"));
    EXPECT_TRUE(Tip()->GetText().endsWith(QStringLiteral("PixData : EF CD AB")));
    KX_WAIT_TRUE(Tip()->isVisible());

    // Graph mode: both panes empty and no tip, though the text follows the pixel.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_GRAPH));
    QTest::mouseMove(Port(), At(11, 20));
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QString());
    EXPECT_EQ(Pane(ID_INDICATOR_COLOR), QString());
    EXPECT_TRUE(Tip()->GetText().startsWith(QStringLiteral("X : 11    Y : 20")));
    KX_WAIT_TRUE(!Tip()->isVisible());
}

TEST_F(ViewPixelInfo, PanesEmptyOffThePictureAndKeptInFill)
{
    SetPicture(Picture(40, 30));
    QTest::mouseMove(Port(), QPoint(5, 6));
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QStringLiteral(" X: 5,  Y: 6"));
    EXPECT_EQ(Pane(ID_INDICATOR_COLOR), QStringLiteral(" 00 00 00"));
    // Beside the picture.
    QTest::mouseMove(Port(), QPoint(100, 6));
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QString());
    EXPECT_EQ(Pane(ID_INDICATOR_COLOR), QString());

    QTest::mouseMove(Port(), QPoint(5, 6));
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QStringLiteral(" X: 5,  Y: 6"));
    // Leaving the view is the last move off the picture.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Port(), &leave);
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QString());

    // In Fill the panes keep their last texts.
    QTest::mouseMove(Port(), QPoint(7, 8));
    View()->OnZoom(ID_ZOOM_FILL);
    QTest::mouseMove(Port(), QPoint(200, 150));
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QStringLiteral(" X: 7,  Y: 8"));
    QApplication::sendEvent(Port(), &leave);
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), QStringLiteral(" X: 7,  Y: 8"));
}

TEST_F(ViewPixelInfo, TheCommandTogglesTheTip)
{
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_PIXEL_INFO));
    SetPicture(Picture(40, 30));
    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_PIXEL_INFO));
    EXPECT_FALSE(Commands()->Action(ID_PIXEL_INFO)->isChecked());

    // Off: the text is kept up to date, nothing shows.
    QTest::mouseMove(Port(), QPoint(3, 4));
    EXPECT_TRUE(Tip()->GetText().startsWith(QStringLiteral("X : 3    Y : 4\r")));
    EXPECT_FALSE(Tip()->isVisible());

    ASSERT_TRUE(Commands()->ExecuteCommand(ID_PIXEL_INFO));
    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->Action(ID_PIXEL_INFO)->isChecked());
    View()->setFocus();
    QTest::mouseMove(Port(), QPoint(5, 4));
    KX_WAIT_TRUE(Tip()->isVisible());
    EXPECT_EQ(Tip()->Lines().first(), QStringLiteral("X : 5    Y : 4"));
    // The tip leaves the focus with the view.
    EXPECT_TRUE(View()->hasFocus());

    ASSERT_TRUE(Commands()->ExecuteCommand(ID_PIXEL_INFO));
    KX_WAIT_TRUE(!Tip()->isVisible());
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->Action(ID_PIXEL_INFO)->isChecked());
}
