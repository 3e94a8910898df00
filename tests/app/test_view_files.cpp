// Image intake and files: open, save, drops, failures with their messages and titles, and
// packed bitmaps from a scanner.
#include "kit/Exceptions.h"
#include "platform/PictureBudget.h"
#include "res/Resources.h"
#include "support/SaveConditions.h"
#include "test_models.h"
#include "test_view_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace viewtest;
using V = CKurvexView;

namespace {

// A view inside a top-level window. The caption is the frame's business: the view only
// gives the document its title, and the titles it was given are recorded.
struct FramedView
{
    // The parent window, whose caption must stay at what the constructor set.
    QWidget top;
    CKurvexDoc doc;
    // Created with top as its Qt parent, so it is deleted with top.
    CKurvexView *view;
    // Each title the document announces through titleChanged, in order.
    std::vector<QString> titles;
    FramedView()
    {
        view = new CKurvexView(&top);
        view->setGeometry(0, 0, 240, 180);
        top.resize(240, 180);
        top.setWindowTitle(QStringLiteral("Untitled - Kurvex"));
        top.show();
        // The document is attached and the initial update run before the connection below, so
        // titles set up to here are not recorded.
        view->SetDocument(&doc);
        view->OnInitialUpdate();
        QObject::connect(&doc, &kit::Document::titleChanged,
                         [this](const QString &t) { titles.push_back(t); });
    }
};

// Few colours, so that every format and palette keeps them exactly.
QImage Pattern(int w, int h, bool twoColours)
{
    QImage q(w, h, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 40), qRgb(20, 90, 220)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            q.setPixel(x, y, colours[twoColours ? ((x / 3 + y / 2) & 1) : ((x / 4 + y / 3) & 3)]);
    return q;
}

// COLORREF keeps red in the low byte, then green, then blue; each channel may differ from the
// QImage by tolerance, and a size mismatch fails at once.
bool SamePixels(const CDibImage &a, const QImage &b, int tolerance)
{
    if (a.GetWidth() != b.width() || a.GetHeight() != b.height())
        return false;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const COLORREF c = a.GetPixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(int(c & 0xFF) - qRed(q)) > tolerance ||
                std::abs(int((c >> 8) & 0xFF) - qGreen(q)) > tolerance ||
                std::abs(int((c >> 16) & 0xFF) - qBlue(q)) > tolerance)
                return false;
        }
    return true;
}

// Mean difference per channel, for the lossy format.
double MeanError(const CDibImage &a, const QImage &b)
{
    // A size mismatch returns a huge error, so that any tolerance check fails.
    if (a.GetWidth() != b.width() || a.GetHeight() != b.height())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const COLORREF c = a.GetPixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(int(c & 0xFF) - qRed(q)) + std::abs(int((c >> 8) & 0xFF) - qGreen(q)) +
                   std::abs(int((c >> 16) & 0xFF) - qBlue(q));
        }
    // The sum covers three channels per pixel: for 37 x 23 the divisor is 3 × 851 = 2553.
    return sum / (3.0 * b.width() * b.height());
}

// Writes the bytes as they stand, for files that are no picture or a hand-edited one.
void WriteText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// All paths go into one drop, as a multiple selection would send them; both events go to the
// viewport.
void Drop(CKurvexView &view, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
}

} // namespace

TEST(ViewFiles, LoadSetsBothPicturesTitlesAndReset)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph.png"));
    ASSERT_TRUE(Pattern(100, 80, false).save(path));
    FramedView f;
    // A picked point in slot 2, outside any picture, to show that a load keeps picked points.
    f.view->m_points = PointsInSlots({{2, Point(700, 5)}});
    // Processing mode and a graph set before the load, to show that the load resets both.
    Show(*f.view, V::DISPLAY_PROCESSING);
    f.view->m_graph = CurveThrough({Point(1, 1), Point(2, 2), Point(3, 3)});
    // Records message boxes while it lives; none may appear for a good file.
    BoxRecorder boxes;
    ASSERT_TRUE(f.view->LoadImageFile(path));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("graph.png"));
    // Exactly one title change: the load announces the file name once.
    EXPECT_EQ(f.titles, std::vector<QString>{QStringLiteral("graph.png")});
    // The view never sets a caption itself.
    EXPECT_EQ(f.top.windowTitle(), QStringLiteral("Untitled - Kurvex"));
    // Two bitmaps of one format that behave as separate ones.
    ASSERT_FALSE(f.view->m_imgProcess.IsNull());
    // Same depth and row pitch for both pictures.
    EXPECT_EQ(f.view->m_imgSource.GetBPP(), f.view->m_imgProcess.GetBPP());
    EXPECT_EQ(f.view->m_imgSource.GetPitch(), f.view->m_imgProcess.GetPitch());
    EXPECT_TRUE(SamePixels(f.view->m_imgProcess, Pattern(100, 80, false), 0));
    // WritingOneLeavesTheOther writes into the processing picture; the next line shows that the
    // source kept its pixels.
    EXPECT_TRUE(WritingOneLeavesTheOther(f.view->m_imgProcess, f.view->m_imgSource));
    EXPECT_TRUE(SamePixels(f.view->m_imgSource, Pattern(100, 80, false), 0));
    EXPECT_EQ(f.view->m_nDisplayMode, V::DISPLAY_SOURCE);
    EXPECT_EQ(f.view->m_nGraphCount, 0);
    // The total size is one less than the picture in each direction: 100 x 80 gives 99 x 79.
    EXPECT_EQ(f.view->GetTotalSize(), Size(99, 79));
    // For 100 x 80 the first scale marker lands at (25, 70).
    EXPECT_EQ(f.view->m_calib.m_ptScaleMarker[0], Point(25, 70));
    EXPECT_EQ(f.view->m_ptRaw[2], Point(700, 5));
    // The painter's buffer is 32 bits whatever the file's depth.
    EXPECT_EQ(f.view->PicturePainter().Buffer().GetBPP(), 32);
}

// Whatever kept the file out (no file, not a file, no right to read it, no picture in it), the
// message is the same. A picture on show stays as it was, and so does the way it is shown;
// without one the view says there is none.
TEST(ViewFiles, LoadFailureShowsItsMessageAndKeepsThePictureOnShow)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.bmp"));
    ASSERT_TRUE(Pattern(40, 30, false).save(good));
    const QString bad = dir.filePath(QStringLiteral("notes.png"));
    WriteText(bad, "this is text, not a picture\r\n");
    // A pipe too: it is refused at once instead of waited on.
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // mkfifo makes a named pipe; opening one for reading waits for a writer, which the load must
    // not do.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Text renamed .png, the name of no file, the pipe, and the folder itself.
    QStringList paths = {bad, dir.filePath(QStringLiteral("missing.png")), pipe, dir.path()};
    const QString locked = dir.filePath(QStringLiteral("locked.bmp"));
    ASSERT_TRUE(Pattern(40, 30, false).save(locked));
    // All permission bits cleared.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    savetest::BoundByFileModes bound;
    // The unreadable file joins the list only when BoundByFileModes reports Ready(); otherwise it
    // is left out.
    if (bound.Ready())
        paths << locked;

    // Each path is tried over a picture at 400 % and over none, with a fresh FramedView for each
    // of the two.
    for (const bool withPicture : {true, false}) {
        FramedView f;
        if (withPicture) {
            ASSERT_TRUE(f.view->LoadImageFile(good));
            f.view->OnZoom(ID_ZOOM_400);
        }
        // A moved calibration handle in both cases, which no failure may move back.
        ChangeCalibration(*f.view, [](CCalibration &cal) { cal.m_ptCorner[1] = Point(33, 3); });
        // The bit addresses at this point, whatever they are; each failure must leave them as they
        // are.
        const uint8_t *source = f.view->m_imgSource.GetBits(), *process = f.view->m_imgProcess.GetBits();
        // Title changes so far, so that a failure over a picture can be shown to add none.
        const size_t titles = f.titles.size();
        const Size total = f.view->GetTotalSize();
        // The screen before any failure, compared after each one.
        QImage shown(f.view->viewport()->size(), QImage::Format_RGB32);
        f.view->viewport()->render(&shown);

        for (const QString &path : paths) {
            SCOPED_TRACE(path.toStdString() + (withPicture ? " over a picture" : " over none"));
            BoxRecorder boxes;
            // The message is read with the ordinary pointer, not the wait cursor.
            bool overriddenAtBox = true;
            // Replaces the answerer for this load only: it records the box and whether a wait
            // cursor was set while the box showed; the old answerer is put back right after.
            auto old = kit::SetMessageBoxAnswerer([&](const kit::MessageBoxCall &c) {
                boxes.calls.push_back(c);
                overriddenAtBox = QApplication::overrideCursor() != nullptr;
                // Answers as if the user pressed OK.
                return int(kit::IDOK);
            });
            EXPECT_FALSE(f.view->LoadImageFile(path));
            kit::SetMessageBoxAnswerer(std::move(old));
            EXPECT_FALSE(overriddenAtBox);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, QStringLiteral("Load image failed:\n80004005"));
            EXPECT_EQ(boxes.calls[0].type, unsigned(kit::MB_OK));
            EXPECT_EQ(boxes.calls[0].caption, QStringLiteral("Kurvex"));
            EXPECT_EQ(f.view->m_imgSource.GetBits(), source);
            EXPECT_EQ(f.view->m_imgProcess.GetBits(), process);
            EXPECT_EQ(f.view->m_calib.m_ptCorner[1], Point(33, 3));              // handles keep their places
            EXPECT_EQ(f.top.windowTitle(), QStringLiteral("Untitled - Kurvex")); // the frame's business
            if (withPicture) {
                EXPECT_EQ(f.titles.size(), titles);
                EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("good.bmp"));
                EXPECT_EQ(f.view->m_nZoomIndex, V::ZOOM_400);
                EXPECT_EQ(f.view->GetTotalSize(), total);
            } else {
                // Without a picture a failure announces an empty title.
                ASSERT_FALSE(f.titles.empty());
                EXPECT_EQ(f.titles.back(), QString());
                EXPECT_EQ(f.doc.GetTitle(), QString());
                EXPECT_TRUE(f.view->m_imgSource.IsNull());
                EXPECT_TRUE(f.view->m_imgProcess.IsNull());
                EXPECT_EQ(f.view->GetTotalSize(), Size(0, 0));
                EXPECT_EQ(f.view->m_nZoomIndex, V::ZOOM_100);
            }
            // The update handler for Zoom 200 enables it only with a picture on show.
            kit::CmdUI ui(ID_ZOOM_200);
            f.view->OnCmdMsg(ID_ZOOM_200, &ui);
            EXPECT_EQ(ui.IsEnabled(), withPicture);
            QImage img(f.view->viewport()->size(), QImage::Format_RGB32);
            f.view->viewport()->render(&img);
            EXPECT_TRUE(img == shown) << "the view shows what it showed";
        }
        if (!withPicture) {
            QImage img(f.view->viewport()->size(), QImage::Format_RGB32);
            f.view->viewport()->render(&img);
            // With no picture every pixel of the viewport is the background colour kBg.
            EXPECT_EQ(CountColour(img, img.rect(), kBg), img.width() * img.height());
        }
    }
}

TEST(ViewFiles, PictureTooLargeForMemoryKeepsThePicturesOnShow)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.bmp"));
    ASSERT_TRUE(Pattern(40, 30, false).save(good));
    // A colour bitmap whose header says 16384 x 16384: a few hundred bytes on disk, 2.7 GB in memory.
    const QString huge = dir.filePath(QStringLiteral("huge.bmp"));
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Pattern(8, 8, false).save(&buffer, "bmp"));
        // Offsets 18 and 22 hold the width and height in the file's info header; the bytes 00 40
        // read little-endian as 0x4000, that is 16384, and the upper two bytes are already zero
        // for a width and height of 8.
        for (int at : {18, 22}) {
            bytes[at] = char(0x00);
            bytes[at + 1] = char(0x40);
        }
        WriteText(huge, bytes);
    }
    // Sets a 1 GiB picture budget for this test and puts 0 back when it ends, after failed
    // assertions too.
    struct Budget
    {
        Budget() { SetPictureMemoryBudget(uint64_t(1) << 30); }
        ~Budget() { SetPictureMemoryBudget(0); }
    } budget;

    FramedView f;
    ASSERT_TRUE(f.view->LoadImageFile(good));
    f.view->OnZoom(ID_ZOOM_400);
    ChangeCalibration(*f.view, [](CCalibration &cal) { cal.m_ptCorner[1] = Point(33, 3); });
    f.view->m_graph = CurveThrough({Point(1, 1), Point(2, 2), Point(3, 3)});
    const uint8_t *source = f.view->m_imgSource.GetBits(), *process = f.view->m_imgProcess.GetBits();

    BoxRecorder boxes;
    // Answers the open dialog with the huge file; OnCmdMsg with no CmdUI runs the command.
    DialogAnswer answer(huge);
    f.view->OnCmdMsg(ID_FILE_OPEN, nullptr);
    ASSERT_EQ(boxes.calls.size(), 1u);
    // This failure's message carries a code other than the one for a file that is no picture.
    EXPECT_EQ(boxes.calls[0].text, QStringLiteral("Load image failed:\n8007000e"));
    EXPECT_EQ(boxes.calls[0].type, unsigned(kit::MB_OK));
    // Nothing of the picture on show was let go or reset.
    EXPECT_EQ(f.view->m_imgSource.GetBits(), source);
    EXPECT_EQ(f.view->m_imgProcess.GetBits(), process);
    EXPECT_EQ(f.view->m_imgSource.GetWidth(), 40);
    EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("good.bmp"));
    EXPECT_EQ(f.view->m_nZoomIndex, V::ZOOM_400);
    EXPECT_EQ(f.view->m_calib.m_ptCorner[1], Point(33, 3));
    // The three graph points of CurveThrough remain.
    EXPECT_EQ(f.view->m_nGraphCount, 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QImage img(f.view->viewport()->size(), QImage::Format_RGB32);
    f.view->viewport()->render(&img);
    // At 400 % the 40 x 30 picture covers 160 x 120 at the top left, where no background pixel may
    // show.
    EXPECT_EQ(CountColour(img, QRect(0, 0, 160, 120), kBg), 0) << "the picture still shows at 400 %";
}

// The memory runs out while the new picture is decoded, after the header check let the file
// through (as under a process memory limit). The message shows and the pictures on show stay,
// the processing picture with its own changes, and so does the way the view shows them. The
// processing picture shares the decoded one, so the decode is all an intake asks memory for;
// test_view_shared_pictures.cpp has the copy that the first change makes.
TEST(ViewFiles, MemoryRunningOutDuringTheIntakeKeepsThePicturesOnShow)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.bmp"));
    ASSERT_TRUE(Pattern(40, 30, false).save(good));
    struct File
    {
        const char *name;
        int bpp;
    };
    // Decoded straight into a bitmap (24- and 32-bit bitmap, JPEG, palette PNG), converted
    // (palette bitmap) and by the GIF decoder.
    const File files[] = {{"new24.bmp", 24}, {"new32.bmp", 32}, {"new.jpg", 24},
                          {"new8.png", 8},   {"new8.bmp", 8},   {"new.gif", 8}};
    // Puts the limit back to 0 when the test ends, even when an assertion returns early.
    struct Lift
    {
        ~Lift() { CDibImage::SetMemoryLimit(0); }
    } lift;

    // Each file is written, measured, and then loaded under a limit into a fresh view.
    for (const File &file : files) {
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        // 40 colours: more than a 4-bit GIF holds, so that no decoder packs its picture smaller.
        QImage q(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < q.height(); ++y)
            for (int x = 0; x < q.width(); ++x) {
                // Colour index from blocks of five pixels: x 12, y 7 gives 2 + 7 = 9, which makes
                // qRgb(54, 201, 77).
                const int c = (x / 5 + y / 5 * 7) % 40;
                q.setPixel(x, y, qRgb(c * 6, 255 - c * 6, (c * 37) & 255));
            }
        // Converted to the case's depth before writing, so each decoder gets a file of that depth.
        const CDibImage written = FromQ(q, file.bpp);
        ASSERT_TRUE(WriteImageFile(written, path)) << file.name;
        size_t kept = 0;
        {
            // A plain read outside any view finds how many bytes the decoded picture takes; the
            // probe is released before the limit is set.
            const Result<CDibImage> probe = ReadImageFile(path);
            ASSERT_TRUE(probe) << file.name;
            kept = probe->GetBitsSize();
        }

        {
            SCOPED_TRACE(file.name);
            FramedView f;
            ASSERT_TRUE(f.view->LoadImageFile(good));
            // The processing picture differs from the source, and the view is set up as a user left it.
            Show(*f.view, V::DISPLAY_PROCESSING);
            f.view->OnConvertToBw();
            f.view->OnZoom(ID_ZOOM_400);
            f.view->ScrollToPosition(Point(30, 20));
            ChangeCalibration(*f.view, [](CCalibration &cal) {
                cal.m_ptCorner[1] = Point(33, 3);
                cal.m_ptAffine[3] = Point(7, 8);
                cal.m_ptScaleMarker[2] = Point(5, 6);
            });
            f.view->m_points = PointsInSlots({{0, Point(9, 9)}});
            f.view->m_graph = CurveThrough({Point(1, 1), Point(2, 2), Point(3, 3)});
            const CDibImage source = f.view->m_imgSource.Clone(), process = f.view->m_imgProcess.Clone();
            const uint8_t *sourceBits = f.view->m_imgSource.GetBits();
            const uint8_t *processBits = f.view->m_imgProcess.GetBits();
            const Point scroll = f.view->GetScrollPosition();
            const std::vector<QString> titles = f.titles;
            QImage shown(f.view->viewport()->size(), QImage::Format_RGB32);
            f.view->viewport()->render(&shown);
            // Bytes held by all pictures now, the view's included.
            const size_t inUse = CDibImage::BytesInUse();
            // Room for half the picture.
            CDibImage::SetMemoryLimit(inUse + kept / 2);

            BoxRecorder boxes;
            DialogAnswer answer(path);
            f.view->OnCmdMsg(ID_FILE_OPEN, nullptr);
            // The limit is lifted at once, so that the checks below and the second open are not
            // refused memory.
            CDibImage::SetMemoryLimit(0);
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, QStringLiteral("Load image failed:\n8007000e"));
            EXPECT_EQ(CDibImage::BytesInUse(), inUse) << "the new pictures' memory was given back";
            EXPECT_EQ(f.view->m_imgSource.GetBits(), sourceBits);
            EXPECT_EQ(f.view->m_imgProcess.GetBits(), processBits);
            ASSERT_EQ(f.view->m_imgSource.GetWidth(), 40);
            ASSERT_EQ(f.view->m_imgProcess.GetWidth(), 40);
            // Pixel by pixel against the clones made before the load.
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    ASSERT_EQ(f.view->m_imgSource.GetPixel(x, y), source.GetPixel(x, y)) << x << "," << y;
                    ASSERT_EQ(f.view->m_imgProcess.GetPixel(x, y), process.GetPixel(x, y)) << x << "," << y;
                }
            // Still black and white after the failure: at (20, 15) the two pictures differ.
            EXPECT_NE(f.view->m_imgProcess.GetPixel(20, 15), f.view->m_imgSource.GetPixel(20, 15))
                << "the processing picture is still the greyed one";
            EXPECT_EQ(f.view->m_nDisplayMode, V::DISPLAY_PROCESSING);
            EXPECT_EQ(f.view->m_nZoomIndex, V::ZOOM_400);
            EXPECT_EQ(f.view->GetScrollPosition(), scroll);
            EXPECT_EQ(f.view->m_calib.m_ptCorner[1], Point(33, 3));
            EXPECT_EQ(f.view->m_calib.m_ptAffine[3], Point(7, 8));
            EXPECT_EQ(f.view->m_calib.m_ptScaleMarker[2], Point(5, 6));
            EXPECT_EQ(f.view->m_ptRaw[0], Point(9, 9));
            EXPECT_EQ(f.view->m_nGraphCount, 3);
            EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("good.bmp"));
            EXPECT_EQ(f.titles, titles);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            QImage after(f.view->viewport()->size(), QImage::Format_RGB32);
            f.view->viewport()->render(&after);
            EXPECT_TRUE(after == shown) << "the view shows what it showed";

            // With the memory back the same file comes in whole.
            boxes.calls.clear();
            // The same DialogAnswer answers this second open with the same path.
            f.view->OnCmdMsg(ID_FILE_OPEN, nullptr);
            EXPECT_TRUE(boxes.calls.empty());
            EXPECT_EQ(f.view->m_imgSource.GetWidth(), 300);
            EXPECT_EQ(f.view->m_imgProcess.GetWidth(), 300);
            // The title is the file name of the case.
            EXPECT_EQ(f.doc.GetTitle(), QString::fromLatin1(file.name));
        }
    }
}

TEST(ViewFiles, RoundTripsThroughOpenAndSaveAtEveryDepth)
{
    QTemporaryDir dir;
    struct Case
    {
        int bpp;
        const char *ext;
        int tolerance;
    };
    // JPEG allows a mean error of 30 per channel, and every other case must come back exact; JPEG
    // is tried only at 1, 8 and 24 bits.
    const Case cases[] = {
        {1, "bmp", 0},  {1, "png", 0},  {1, "gif", 0},   {1, "jpg", 30}, {4, "bmp", 0},  {4, "png", 0},
        {4, "gif", 0},  {8, "bmp", 0},  {8, "png", 0},   {8, "gif", 0},  {8, "jpg", 30}, {24, "bmp", 0},
        {24, "png", 0}, {24, "gif", 0}, {24, "jpg", 30}, {32, "bmp", 0}, {32, "png", 0}, {32, "gif", 0},
    };
    FramedView f;
    int n = 0;
    for (const Case &c : cases) {
        // The 1-bit case uses the two-colour pattern, which one bit per pixel can hold.
        const QImage expected = Pattern(37, 23, c.bpp == 1);
        // Each case loads from a bitmap of its depth and saves to a file numbered for it, so that
        // no two cases share a file.
        const QString in = dir.filePath(QStringLiteral("in%1.bmp").arg(n));
        const QString out = dir.filePath(QStringLiteral("out%1.%2").arg(n++).arg(QLatin1String(c.ext)));
        ASSERT_TRUE(WriteImageFile(FromQ(expected, c.bpp), in)) << c.bpp;
        BoxRecorder boxes;
        ASSERT_TRUE(f.view->LoadImageFile(in)) << c.bpp;
        EXPECT_EQ(f.view->m_imgSource.GetBPP(), c.bpp);
        EXPECT_EQ(f.view->m_imgProcess.GetBPP(), c.bpp);
        DialogAnswer answer(out);
        // Odd depths, only 1 here, go through Save and the others through Save As; both must raise
        // the same Save dialog.
        f.view->OnCmdMsg(c.bpp % 2 ? ID_FILE_SAVE : ID_FILE_SAVE_AS, nullptr);
        ASSERT_EQ(answer.calls.size(), 1u);
        EXPECT_EQ(answer.calls[0].kind, kit::FileDialogKind::Save);
        EXPECT_EQ(answer.calls[0].caption, QStringLiteral("Save Image File"));
        EXPECT_EQ(answer.calls[0].filter,
                  QStringLiteral("Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||"));
        // The suggested name is "untitled" even though a file is loaded.
        EXPECT_EQ(answer.calls[0].defaultName, QStringLiteral("untitled"));
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        ASSERT_TRUE(f.view->LoadImageFile(out)) << out.toStdString();
        EXPECT_TRUE(boxes.calls.empty());
        if (c.tolerance) {
            EXPECT_LT(MeanError(f.view->m_imgSource, expected), c.tolerance) << c.bpp << " " << c.ext;
        } else {
            EXPECT_TRUE(SamePixels(f.view->m_imgSource, expected, 0)) << c.bpp << " " << c.ext;
        }
        // Only a bitmap is held to its depth; other formats may come back at another depth.
        if (QLatin1String(c.ext) == QLatin1String("bmp")) {
            EXPECT_EQ(f.view->m_imgSource.GetBPP(), c.bpp);
        }
        EXPECT_EQ(f.doc.GetTitle(), QFileInfo(out).fileName());
    }
}

TEST(ViewFiles, SaveWritesThePictureOnShow)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(Pattern(20, 10, false).save(in));
    FramedView f;
    ASSERT_TRUE(f.view->LoadImageFile(in));
    // Sets only the processing picture's first pixel to red 1, green 2, blue 3, which reads
    // 0x030201 as COLORREF; the source's first pixel stays black, colour 0 of Pattern at (0, 0).
    f.view->m_imgProcess.SetPixelRGB(0, 0, 1, 2, 3);

    struct Case
    {
        int mode;
        const char *name;
        COLORREF first;
    };
    const Case cases[] = {
        {V::DISPLAY_SOURCE, "source.png", 0x000000},
        {V::DISPLAY_PROCESSING, "process.png", 0x030201},
    };
    // Save As writes whichever picture the display mode shows.
    for (const Case &c : cases) {
        Show(*f.view, c.mode);
        DialogAnswer answer(dir.filePath(QLatin1String(c.name)));
        f.view->OnFileSaveAs();
        const Result<CDibImage> back = ReadImageFile(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->GetPixel(0, 0), c.first) << c.name;
    }
    // Graph mode hands over to the graph image: its own dialog, the graph at the picture's size.
    Show(*f.view, V::DISPLAY_GRAPH);
    DialogAnswer answer(dir.filePath(QStringLiteral("graph.png")));
    // In graph mode Save goes to the graph's own save, captioned "Save GraphImage", and the file
    // has the picture's size of 20 x 10.
    f.view->OnFileSave();
    ASSERT_EQ(answer.calls.size(), 1u);
    EXPECT_EQ(answer.calls[0].caption, "Save GraphImage");
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("graph.png"))).size(), QSize(20, 10));
    // Cancelled: nothing written, nothing said.
    Show(*f.view, V::DISPLAY_SOURCE);
    // An empty answer cancels the dialog.
    DialogAnswer cancel{QString()};
    BoxRecorder boxes;
    f.view->OnFileSaveAs();
    EXPECT_EQ(cancel.calls.size(), 1u);
    EXPECT_TRUE(boxes.calls.empty());
}

// Saves once to a name with an extension no encoder takes and once into a folder that does not
// exist.
TEST(ViewFiles, SaveFailureShowsItsMessage)
{
    QTemporaryDir dir;
    FramedView f;
    const QString in = dir.filePath(QStringLiteral("in.bmp"));
    ASSERT_TRUE(Pattern(20, 10, false).save(in));
    ASSERT_TRUE(f.view->LoadImageFile(in));
    for (const QString &target :
         {dir.filePath(QStringLiteral("picture.txt")), dir.filePath(QStringLiteral("no/such/dir/p.png"))}) {
        DialogAnswer answer(target);
        BoxRecorder boxes;
        f.view->OnFileSaveAs();
        ASSERT_EQ(boxes.calls.size(), 1u);
        // Both fail with the same message, and no file is left behind.
        EXPECT_EQ(boxes.calls[0].text, QStringLiteral("Save image failed:\n80004005"));
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // The picture on show survives both failures.
    EXPECT_FALSE(f.view->m_imgSource.IsNull());
}

TEST(ViewFiles, OpenCommandUsesTheDecoderFilter)
{
    QTemporaryDir dir;
    // A name with a space, which must reach the title whole.
    const QString in = dir.filePath(QStringLiteral("open me.gif"));
    ASSERT_TRUE(WriteImageFile(FromQ(Pattern(16, 12, false), 8), in));
    FramedView f;
    // The filter the open dialog must show is the one the decoder list reports.
    const Result<QString> listed = GetImporterFilterString();
    ASSERT_TRUE(listed);
    const QString filter = *listed;
    {
        // Cancelling the open leaves the view without a picture.
        DialogAnswer cancel{QString()};
        f.view->OnCmdMsg(ID_FILE_OPEN, nullptr);
        ASSERT_EQ(cancel.calls.size(), 1u);
        EXPECT_EQ(cancel.calls[0].kind, kit::FileDialogKind::Open);
        EXPECT_EQ(cancel.calls[0].caption, QStringLiteral("Open Image File"));
        EXPECT_EQ(cancel.calls[0].filter, filter);
        EXPECT_TRUE(cancel.calls[0].defaultName.isEmpty());
        EXPECT_TRUE(f.view->m_imgSource.IsNull());
    }
    DialogAnswer answer(in);
    f.view->OnCmdMsg(ID_FILE_OPEN, nullptr);
    ASSERT_FALSE(f.view->m_imgSource.IsNull());
    EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("open me.gif"));
    // New is enabled with a picture and changes nothing.
    kit::CmdUI ui(ID_FILE_NEW);
    // With a CmdUI the call asks for the update state; with nullptr it runs the command.
    f.view->OnCmdMsg(ID_FILE_NEW, &ui);
    EXPECT_TRUE(ui.IsEnabled());
    f.view->OnCmdMsg(ID_FILE_NEW, nullptr);
    EXPECT_FALSE(f.view->m_imgSource.IsNull());
    EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("open me.gif"));
}

TEST(ViewFiles, DropLoadsOnlyTheFirstFile)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("drop%1.png").arg(i));
        // Widths 10, 11 and 12 tell which file loaded.
        ASSERT_TRUE(Pattern(10 + i, 10, false).save(paths.last()));
    }
    FramedView f;
    BoxRecorder boxes;
    Drop(*f.view, paths);
    EXPECT_EQ(f.view->m_imgSource.GetWidth(), 10);
    EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("drop0.png"));
    EXPECT_TRUE(boxes.calls.empty());
    // A dropped file that is no picture fails like an open, and the others stay ignored.
    const QString text = dir.filePath(QStringLiteral("x.png"));
    WriteText(text, "text");
    // The first file is text, so the drop fails even though the second is a good picture.
    Drop(*f.view, {text, paths[1]});
    EXPECT_EQ(f.view->m_imgSource.GetWidth(), 10);
    EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("drop0.png"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, QStringLiteral("Load image failed:\n80004005"));
}

// ---------------------------------------------------------------- packed bitmaps

namespace {

// The bytes of a packed bitmap, starting at its info header, and the picture they must turn into.
struct Dib
{
    QByteArray bytes;
    QImage expected;
};

// Little-endian, as bitmap headers are.
void Put32(QByteArray &b, int off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((v >> (8 * i)) & 0xFF);
}
void Put16(QByteArray &b, int off, uint16_t v)
{
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8);
}

// A packed bitmap of w x h at bpp; bitfields 5-6-5 at 16 bits when asked; colour count and
// image size written or left 0.
Dib MakeDib(int w, int h, int bpp, bool bitfields = false, bool topDown = false, bool zeroCounts = false)
{
    Dib d;
    d.expected = QImage(w, h, QImage::Format_RGB32);
    // A palette only at 1, 4 and 8 bits, with 2, 16 and 256 entries.
    const int colours = bpp <= 8 ? (1 << bpp) : 0;
    const int masks = bitfields ? 12 : 0;
    // Rows are padded to 4 bytes: 29 pixels at 24 bits give (696 + 31) / 32 × 4 = 88 bytes, one
    // more than 87.
    const int stride = (w * bpp + 31) / 32 * 4;
    // Masks follow the header, then the palette, then the bits: at 8 bits that is 40 + 1024 = 1064
    // bytes before the bits.
    const int header = 40 + masks + 4 * colours;
    d.bytes = QByteArray(header + stride * h, '\0');
    Put32(d.bytes, 0, 40);
    Put32(d.bytes, 4, uint32_t(w));
    // A negative height marks rows stored top down.
    Put32(d.bytes, 8, uint32_t(topDown ? -h : h));
    Put16(d.bytes, 12, 1);
    Put16(d.bytes, 14, uint16_t(bpp));
    Put32(d.bytes, 16, bitfields ? BI_BITFIELDS : BI_RGB);
    // With zeroCounts both image size and colour count are left 0, which the format allows.
    Put32(d.bytes, 20, zeroCounts ? 0 : uint32_t(stride * h));
    Put32(d.bytes, 32, zeroCounts ? 0 : uint32_t(colours));
    if (bitfields) {
        Put32(d.bytes, 40, 0xF800);
        Put32(d.bytes, 44, 0x07E0);
        Put32(d.bytes, 48, 0x001F);
    }
    // Each palette entry is blue, green, red and a zero byte; colourOf builds the same colour as a
    // QRgb.
    for (int i = 0; i < colours; ++i) {
        const int off = 40 + masks + 4 * i;
        d.bytes[off] = char((i * 37) & 0xFF);           // blue
        d.bytes[off + 1] = char((i * 91 + 7) & 0xFF);   // green
        d.bytes[off + 2] = char((255 - i * 13) & 0xFF); // red
    }
    auto colourOf = [&](int i) { return qRgb((255 - i * 13) & 0xFF, (i * 91 + 7) & 0xFF, (i * 37) & 0xFF); };
    for (int y = 0; y < h; ++y) {
        // Bottom-up rows store picture row y at h - 1 - y.
        const int row = topDown ? y : h - 1 - y;
        uint8_t *s = reinterpret_cast<uint8_t *>(d.bytes.data()) + header + row * stride;
        for (int x = 0; x < w; ++x) {
            const int r = (x * 40 + y * 3) & 0xFF, g = (y * 50) & 0xFF, b = (x * 7 + y * 11) & 0xFF;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                // The index cycles through the palette: at 1 bit, x + 3y odd or even picks one of
                // the two entries.
                const int idx = (x + 3 * y) % colours;
                if (bpp == 8)
                    s[x] = uint8_t(idx);
                else if (bpp == 4)
                    s[x / 2] |= uint8_t(x & 1 ? idx : idx << 4);
                else
                    s[x / 8] |= uint8_t(idx << (7 - (x & 7)));
                d.expected.setPixel(x, y, colourOf(idx));
                break;
            }
            case 16: {
                // values that both 5-5-5 and 5-6-5 carry exactly
                const int r5 = r >> 3, g5 = g >> 3, b5 = b >> 3;
                const uint16_t v =
                    bitfields ? uint16_t(r5 << 11 | (g5 << 1) << 5 | b5) : uint16_t(r5 << 10 | g5 << 5 | b5);
                s[2 * x] = uint8_t(v & 0xFF);
                s[2 * x + 1] = uint8_t(v >> 8);
                // The expected channels have their low three bits 0; the tolerance of 7 covers a
                // decoder that fills them, 248 against at most 255.
                d.expected.setPixel(x, y, qRgb(r5 << 3, g5 << 3, b5 << 3));
                break;
            }
            case 24:
                s[3 * x] = uint8_t(b), s[3 * x + 1] = uint8_t(g), s[3 * x + 2] = uint8_t(r);
                d.expected.setPixel(x, y, qRgb(r, g, b));
                break;
            case 32:
                // The fourth byte of each pixel stays 0.
                s[4 * x] = uint8_t(b), s[4 * x + 1] = uint8_t(g), s[4 * x + 2] = uint8_t(r);
                d.expected.setPixel(x, y, qRgb(r, g, b));
                break;
            }
        }
    }
    return d;
}

void Take(CKurvexView &view, const QByteArray &b)
{
    // The whole block is passed with its size.
    view.SetImageFromDib(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
}

} // namespace

TEST(ViewScan, PackedBitmapsOfEveryDepthBecome32BitPictures)
{
    struct Case
    {
        int bpp;
        bool bitfields;
        bool topDown;
        bool zeroCounts;
        int tolerance;
    };
    // At 16 bits a tolerance of 7 per channel, the rest exact; top-down rows and zero counts are
    // mixed into the 1-, 8- and 24-bit cases.
    const Case cases[] = {
        {1, false, false, false, 0},  {1, false, true, true, 0},    {4, false, false, false, 0},
        {4, false, false, true, 0},   {8, false, false, false, 0},  {8, false, true, true, 0},
        {16, false, false, false, 7}, {16, true, false, false, 7},  {24, false, false, false, 0},
        {24, false, true, true, 0},   {32, false, false, false, 0},
    };
    FramedView f;
    // A scan before: each of the cases comes into a view zoomed and showing the processing
    // picture, with a picked point.
    Take(*f.view, MakeDib(5, 5, 24).bytes);
    // The picked point is set once, and every case must keep it.
    f.view->m_points = PointsInSlots({{0, Point(3, 4)}});
    for (const Case &c : cases) {
        const Dib d = MakeDib(29, 13, c.bpp, c.bitfields, c.topDown, c.zeroCounts);
        // Before each case: processing mode, 800 % and a title, all of which a scan resets.
        Show(*f.view, V::DISPLAY_PROCESSING);
        f.view->OnZoom(ID_ZOOM_800);
        ASSERT_EQ(f.view->m_nZoomIndex, V::ZOOM_800);
        f.doc.SetTitle(QStringLiteral("before"));
        ASSERT_NO_THROW(Take(*f.view, d.bytes)) << c.bpp;
        for (const CDibImage *img : {&f.view->m_imgSource, &f.view->m_imgProcess}) {
            EXPECT_EQ(img->GetBPP(), 32) << c.bpp;
            EXPECT_TRUE(SamePixels(*img, d.expected, c.tolerance)) << c.bpp << " topdown " << c.topDown;
        }
        EXPECT_TRUE(WritingOneLeavesTheOther(f.view->m_imgSource, f.view->m_imgProcess));
        EXPECT_EQ(f.view->m_nDisplayMode, V::DISPLAY_SOURCE);
        EXPECT_EQ(f.view->m_nZoomIndex, V::ZOOM_100);
        // The total size is one less than 29 x 13.
        EXPECT_EQ(f.view->GetTotalSize(), Size(28, 12));
        // The fourth affine point lands at (14, 6), half of 29 x 13 rounded down.
        EXPECT_EQ(f.view->m_calib.m_ptAffine[3], Point(14, 6));
        // A scan comes from no file, so the title becomes "Untitled".
        EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("Untitled"));
        EXPECT_EQ(f.view->m_ptRaw[0], Point(3, 4));
    }
    // The scan shows in colour on screen.
    QImage img(f.view->viewport()->size(), QImage::Format_RGB32);
    f.view->viewport()->render(&img);
    const Dib last = MakeDib(29, 13, 32);
    // Alpha is forced on both sides; the screen shows the last case, a 32-bit bitmap with its
    // fourth byte 0, at 100 %.
    EXPECT_EQ(img.pixel(20, 2) | 0xFF000000u, last.expected.pixel(20, 2) | 0xFF000000u);
}

TEST(ViewScan, RefusedBitmapsKeepThePictures)
{
    FramedView f;
    // A 24-bit first picture, then a zoom of 200 %, a moved corner and a title, none of which a
    // refused bitmap may change.
    const Dib first = MakeDib(30, 20, 24);
    Take(*f.view, first.bytes);
    ChangeCalibration(*f.view, [](CCalibration &cal) { cal.m_ptCorner[0] = Point(9, 9); });
    f.view->OnZoom(ID_ZOOM_200);
    f.doc.SetTitle(QStringLiteral("kept"));

    const Dib d8 = MakeDib(16, 8, 8);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    std::vector<Case> cases;
    {
        QByteArray b = d8.bytes;
        Put32(b, 0, 108); // a version-4 header
        cases.push_back({"header size 108", b});
    }
    {
        QByteArray b = d8.bytes;
        // A header size of 124 is refused like 108, not read as a 40-byte header.
        Put32(b, 0, 124);
        cases.push_back({"header size 124", b});
    }
    // One byte short of the bits.
    cases.push_back({"truncated bits", d8.bytes.left(d8.bytes.size() - 1)});
    // A header with no palette or bits after it.
    cases.push_back({"header only", d8.bytes.left(40)});
    cases.push_back({"short header", d8.bytes.left(20)});
    {
        QByteArray b = d8.bytes;
        Put32(b, 32, 5000); // colour count beyond the block
        cases.push_back({"colour count", b});
    }
    {
        QByteArray b = d8.bytes;
        Put32(b, 20, 1u << 30); // image size beyond the block
        cases.push_back({"image size", b});
    }
    {
        QByteArray b = d8.bytes;
        Put32(b, 4, 100000); // width beyond the block
        // The image size is zeroed, so that the width alone sets how many bytes the rows need.
        Put32(b, 20, 0);
        cases.push_back({"width", b});
    }
    {
        QByteArray b = d8.bytes;
        // The largest positive height, again with the image size zeroed.
        Put32(b, 8, 0x7FFFFFFF);
        Put32(b, 20, 0);
        cases.push_back({"height", b});
    }
    {
        QByteArray b = d8.bytes;
        // A width of -16.
        Put32(b, 4, uint32_t(-16));
        cases.push_back({"negative width", b});
    }
    {
        QByteArray b = MakeDib(16, 8, 24).bytes;
        // A depth of 0 on a 24-bit block.
        Put16(b, 14, 0);
        cases.push_back({"depth 0", b});
    }
    {
        QByteArray b = MakeDib(16, 8, 24).bytes;
        Put16(b, 14, 24);
        // Run-length compression declared on 24-bit bits.
        Put32(b, 16, BI_RLE8);
        cases.push_back({"RLE", b});
    }

    for (const Case &c : cases) {
        bool refused = false;
        // Each case must throw CNotSupportedException with this text and leave the pictures, the
        // zoom, the calibration and the title as they were.
        try {
            Take(*f.view, c.bytes);
        } catch (const CNotSupportedException &e) {
            refused = true;
            EXPECT_STREQ(e.what(), "Attempted an unsupported operation.");
        }
        EXPECT_TRUE(refused) << c.what;
        EXPECT_TRUE(SamePixels(f.view->m_imgSource, first.expected, 0)) << c.what;
        EXPECT_TRUE(SamePixels(f.view->m_imgProcess, first.expected, 0)) << c.what;
        EXPECT_EQ(f.view->m_nZoomIndex, V::ZOOM_200) << c.what;
        EXPECT_EQ(f.view->m_calib.m_ptCorner[0], Point(9, 9)) << c.what;
        EXPECT_EQ(f.doc.GetTitle(), QStringLiteral("kept")) << c.what;
    }
    bool refused = false;
    try {
        // A null pointer with a size is refused the same way.
        f.view->SetImageFromDib(nullptr, 100);
    } catch (const CNotSupportedException &) {
        refused = true;
    }
    EXPECT_TRUE(refused);

    // Two scans in a row: each shows its own picture.
    const Dib second = MakeDib(7, 5, 4);
    // A 4-bit 7 x 5 scan after the refusals; both pictures show it, not the one before.
    Take(*f.view, second.bytes);
    EXPECT_TRUE(SamePixels(f.view->m_imgSource, second.expected, 0));
    EXPECT_TRUE(SamePixels(f.view->m_imgProcess, second.expected, 0));
}
