// The two pictures of an intake in the running program: one pixel memory until either is first
// written, every writer leaving the other picture as it was, and a first change that cannot get
// the memory of its copy.
#include "test_pictures.h"
#include "test_shell_fixture.h"

#include "support/DibCompare.h"

#include "core/pictures/BwConvert.h"
#include "core/pictures/Rectify.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"

#include <utility>
#include <vector>

namespace {

using V = CKurvexView;
using viewtest::Chart;

using dibtest::SamePicture;

struct Lift
{
    ~Lift() { CDibImage::SetMemoryLimit(0); }
};

class SharedPictures : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
    }

    CKurvexView *View() const { return Frame()->GetActiveView(); }

    // The chart written at this depth under this name and opened through the view.
    void Open(int bpp, const QString &name = QStringLiteral("chart.bmp"), int w = 160, int h = 120)
    {
        const QString path = Folder(name);
        ASSERT_TRUE(WriteImageFile(FromQImage(Chart(w, h), bpp), path));
        ASSERT_TRUE(View()->LoadImageFile(path));
    }
};

// One command that writes a picture: which one it writes, and what it makes of it when run on
// a picture of its own.
struct Writer
{
    const char *what;
    int id, mode, type;
    bool writesSource;
};

const Writer kWriters[] = {
    {"transform, affine", ID_TRANSFORM, V::DISPLAY_SOURCE, V::TRANSFORM_AFFINE, false},
    {"transform, 4-point", ID_TRANSFORM, V::DISPLAY_GRAPH, V::TRANSFORM_4POINT_MAPPING, false},
    {"black and white of the source", ID_CONVERT_BW, V::DISPLAY_SOURCE, V::TRANSFORM_AFFINE, true},
    {"black and white of the processing image", ID_CONVERT_BW, V::DISPLAY_PROCESSING, V::TRANSFORM_AFFINE,
     false},
};

// The picture the writer leaves, made on deep copies of the view's pictures.
CDibImage Expected(const Writer &w, const CKurvexView &view)
{
    CDibImage out = (w.writesSource ? view.m_imgSource : view.m_imgProcess).Clone();
    if (w.id == ID_TRANSFORM) {
        const Result<RectifyPass> r =
            w.type == V::TRANSFORM_AFFINE
                ? ::TransformAffine(view.m_imgSource.Bits(), out.WritableBits(), view.m_calib.m_ptAffine)
                : ::TransformFourPoint(view.m_imgSource.Bits(), out.WritableBits(), view.m_calib.m_ptCorner);
        EXPECT_TRUE(r && !r->stopped);
    } else if (BwConvertsColorTable(out.GetBPP())) {
        GreyColorTable(out.WritableBits());
    } else {
        GreyPixels(out.WritableBits());
    }
    return out;
}

} // namespace

// Every way a file comes in: straight from the decoder (24- and 32-bit bitmap, colour and
// palette PNG, JPEG), converted (palette and 1-bit bitmap) and through the GIF decoder. The
// processing picture costs no memory of its own.
TEST_F(SharedPictures, AnOpenCostsOnePixelMemoryForBothPictures)
{
    struct File
    {
        const char *name;
        int bpp;
    };
    const File files[] = {{"c24.bmp", 24}, {"c32.bmp", 32}, {"c24.png", 24}, {"c8.png", 8},
                          {"c.jpg", 24},   {"c8.bmp", 8},   {"c1.bmp", 1},   {"c.gif", 8}};
    for (const File &file : files) {
        SCOPED_TRACE(file.name);
        CKurvexView *v = View();
        v->m_imgSource.Destroy();
        v->m_imgProcess.Destroy();
        v->PictureChanged();
        const size_t before = CDibImage::BytesInUse(),
                     bufferBefore = v->PicturePainter().Buffer().GetBitsSize();
        Open(file.bpp, QString::fromLatin1(file.name), 301, 203);
        ASSERT_EQ(v->m_imgSource.GetWidth(), 301);
        const size_t buffer = v->PicturePainter().Buffer().GetBitsSize();
        EXPECT_EQ(CDibImage::BytesInUse() - before - (buffer - bufferBefore), v->m_imgSource.GetBitsSize());
        EXPECT_EQ(v->m_imgProcess.GetBits(), v->m_imgSource.GetBits());
        EXPECT_EQ(v->m_imgProcess.GetBPP(), v->m_imgSource.GetBPP());
        EXPECT_EQ(v->m_imgProcess.GetPitch(), v->m_imgSource.GetPitch());
        // Painted, both pictures still share: painting only reads.
        Render();
        v->m_nDisplayMode = V::DISPLAY_PROCESSING;
        Render();
        EXPECT_EQ(v->m_imgProcess.GetBits(), v->m_imgSource.GetBits());
    }
    EXPECT_TRUE(m_boxes->calls.empty());
}

// Each writer changes its own picture exactly as it would a picture of its own, and leaves the
// other as it was; then the other picture is written, and the first stays as the writer left it.
TEST_F(SharedPictures, EveryWriterChangesOnlyThePictureItWrites)
{
    for (int bpp : {24, 32, 8, 4}) {
        for (const Writer &w : kWriters) {
            SCOPED_TRACE(testing::Message() << w.what << ", " << bpp << " bits");
            Open(bpp);
            CKurvexView *v = View();
            v->m_nDisplayMode = w.mode;
            v->m_nTransformType = w.type;
            const CDibImage source = v->m_imgSource.Clone(), process = v->m_imgProcess.Clone();
            const CDibImage expected = Expected(w, *v);
            const size_t inUse = CDibImage::BytesInUse();
            ASSERT_TRUE(Run(w.id));

            CDibImage &written = w.writesSource ? v->m_imgSource : v->m_imgProcess;
            CDibImage &other = w.writesSource ? v->m_imgProcess : v->m_imgSource;
            EXPECT_TRUE(SamePicture(written, expected));
            EXPECT_FALSE(SamePicture(written, w.writesSource ? source : process)) << "the case shows nothing";
            EXPECT_TRUE(SamePicture(other, w.writesSource ? process : source));
            // Greying a colour table copies no pixels; everything else writes its own copy.
            const bool tableOnly = w.id == ID_CONVERT_BW && bpp <= 8;
            EXPECT_EQ(written.GetBits() == other.GetBits(), tableOnly);
            EXPECT_EQ(CDibImage::BytesInUse(), inUse + (tableOnly ? 0 : written.GetBitsSize()));

            // Now the other picture changes.
            const CDibImage writtenBefore = written.Clone();
            v->m_nDisplayMode = w.writesSource ? V::DISPLAY_PROCESSING : V::DISPLAY_SOURCE;
            ASSERT_TRUE(Run(ID_CONVERT_BW));
            EXPECT_FALSE(SamePicture(other, w.writesSource ? process : source));
            EXPECT_TRUE(SamePicture(written, writtenBefore));
        }
    }
    EXPECT_TRUE(m_boxes->calls.empty());
}

// The first change of a picture needs memory for its copy. Without it the command says so with
// the word any command ends with when memory runs out, and changes nothing: neither picture,
// nor the mode, nor what the view shows; no progress pane or wait cursor is left behind. With
// the memory back the same command runs. Greying a colour table needs no copy and runs anyway.
TEST_F(SharedPictures, AFirstChangeWithoutMemoryForItsCopySaysSoAndChangesNothing)
{
    Lift lift;
    for (int bpp : {24, 8}) {
        for (const Writer &w : kWriters) {
            SCOPED_TRACE(testing::Message() << w.what << ", " << bpp << " bits");
            Open(bpp);
            CKurvexView *v = View();
            v->m_nDisplayMode = w.mode;
            v->m_nTransformType = w.type;
            const CDibImage source = v->m_imgSource.Clone(), process = v->m_imgProcess.Clone();
            const CDibImage expected = Expected(w, *v);
            const QImage shown = Render();
            const uint8_t *bits = v->m_imgSource.GetBits();
            const size_t inUse = CDibImage::BytesInUse();
            CDibImage::SetMemoryLimit(inUse + v->m_imgSource.GetBitsSize() - 1);
            m_boxes->calls.clear();
            ASSERT_TRUE(Run(w.id));
            CDibImage &written = w.writesSource ? v->m_imgSource : v->m_imgProcess;
            if (w.id == ID_CONVERT_BW && bpp <= 8) {
                EXPECT_TRUE(m_boxes->calls.empty());
                EXPECT_TRUE(SamePicture(written, expected));
                CDibImage::SetMemoryLimit(0);
                continue;
            }
            ASSERT_EQ(m_boxes->calls.size(), 1u);
            EXPECT_EQ(m_boxes->calls[0].text, QStringLiteral("Out of memory."));
            EXPECT_EQ(m_boxes->calls[0].type, unsigned(kit::MB_ICONSTOP));
            EXPECT_EQ(CDibImage::BytesInUse(), inUse);
            EXPECT_EQ(v->m_imgSource.GetBits(), bits);
            EXPECT_EQ(v->m_imgProcess.GetBits(), bits);
            EXPECT_TRUE(SamePicture(v->m_imgSource, source));
            EXPECT_TRUE(SamePicture(v->m_imgProcess, process));
            EXPECT_EQ(v->m_nDisplayMode, w.mode);
            EXPECT_TRUE(ProgressGone());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_TRUE(Render() == shown);

            CDibImage::SetMemoryLimit(0);
            m_boxes->calls.clear();
            ASSERT_TRUE(Run(w.id));
            EXPECT_TRUE(m_boxes->calls.empty());
            EXPECT_TRUE(SamePicture(written, expected));
            EXPECT_TRUE(SamePicture(w.writesSource ? v->m_imgProcess : v->m_imgSource,
                                    w.writesSource ? process : source));
        }
    }
}
