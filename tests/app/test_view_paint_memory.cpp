// A paint that runs out of memory in the running program: it shows the background where the
// picture could not be drawn, the status bar says "Out of memory.", and the program goes on.
#include "support/FailAllocation.h"
#include "test_view_in_frame.h"
#include "test_view_support.h"

#include <cstring>

using namespace viewtest;

namespace {

class PaintOutOfMemory : public ViewInFrameTest
{
};

} // namespace

TEST_F(PaintOutOfMemory, ThePaintShowsTheBackgroundTheStatusBarSaysWhyAndTheNextPaintShowsThePicture)
{
    // Fill stretches the picture onto the client area, folding each row of the picture's
    // part on show through a row of memory of its own: about 60 KB for a picture 20011
    // pixels wide at 24 bits, far more than anything else the paint allocates.
    const int w = 20011, h = 301;
    CDibImage pic = Picture(w, h, 24);
    ASSERT_FALSE(pic.IsNull());
    {
        const DibBits bits = pic.WritableBits();
        for (int y = 0; y < h; ++y)
            std::memset(bits.Row(y), 0x40, size_t(w) * 3);
    }
    SetPicture(std::move(pic));
    ASSERT_TRUE(Run(ID_ZOOM_FILL));
    ASSERT_NE(Pane(ID_SEPARATOR), QStringLiteral("Out of memory."));
    const QRgb grey = 0xFF404040;
    Render();

    // Changed pixels are stretched anew by the next paint.
    View()->PictureChanged();
    FailAllocation(size_t(w) * 3 * 3 / 4, size_t(w) * 3 + 8, 0);
    const QImage failed = Render();
    ASSERT_FALSE(AllocationFailurePending()) << "the paint did not take the row";
    EXPECT_EQ(CountColour(failed, failed.rect(), kBg), failed.width() * failed.height());
    KX_WAIT_EQ(Pane(ID_SEPARATOR), QStringLiteral("Out of memory."));
    EXPECT_TRUE(m_boxes->calls.empty());

    // The program goes on: the next paint draws the picture, and commands still run.
    const QImage later = Render();
    EXPECT_EQ(CountColour(later, later.rect(), grey), later.width() * later.height());
    ASSERT_TRUE(Run(ID_ZOOM_100));
    const QImage atHundred = Render();
    EXPECT_EQ(atHundred.pixel(10, 10) | 0xFF000000u, grey);
}
