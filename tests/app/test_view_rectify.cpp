// The picture commands in the running program: black and white, source or processing image,
// transform type and Transform, with the status bar's progress pane and the Esc key.
#include "test_shell_fixture.h"

#include "support/DialogScript.h"
#include "support/DibCompare.h"

#include "core/pictures/Rectify.h"
#include "kit/FlatEdit.h"
#include "kit/ProgressWnd.h"
#include "platform/EscPoll.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"
#include "view/DialogPageGridPoints.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using viewtest::ChangeCalibration;
using viewtest::Show;

// A photographed graph: axes tilted by a few degrees, a curve, a coloured band and dots, so
// that every depth has many different pixels and a transform moves them visibly.
QImage GraphPicture(int w, int h)
{
    QImage q(w, h, QImage::Format_RGB32);
    q.fill(qRgb(250, 248, 240));
    QPainter p(&q);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The band is drawn before the rotation below, so it stays level; its hue steps 3 degrees per
    // column and repeats every 120 columns, e.g. column 100 gets hue 300.
    for (int x = 0; x < w; ++x)
        p.fillRect(x, h / 3, 1, 6, QColor::fromHsv((x * 3) % 360, 200, 220));
    // Rotates everything drawn afterwards by 4 degrees about the picture's centre, so the axes,
    // curve and dots are tilted but the band is not.
    p.translate(w / 2.0, h / 2.0);
    p.rotate(4);
    p.translate(-w / 2.0, -h / 2.0);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(w * 0.12, h * 0.85), QPointF(w * 0.92, h * 0.85));
    p.drawLine(QPointF(w * 0.12, h * 0.85), QPointF(w * 0.12, h * 0.1));
    p.setPen(QPen(QColor(200, 30, 30), 2));
    QPointF last(w * 0.12, h * 0.8);
    for (int i = 1; i <= 40; ++i) {
        // A parabola from (0.12w, 0.8h) to (0.92w, 0.2h) in 40 segments; at i = 20 the point is
        // (0.52w, 0.65h).
        const QPointF next(w * (0.12 + 0.8 * i / 40.0), h * (0.8 - 0.6 * (i / 40.0) * (i / 40.0)));
        p.drawLine(last, next);
        last = next;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 60, 200));
    // Eight dots of radius 3 climbing from (0.2w, 0.7h) to (0.83w, 0.21h) at i = 7.
    for (int i = 0; i < 8; ++i)
        p.drawEllipse(QPointF(w * (0.2 + 0.09 * i), h * (0.7 - 0.07 * i)), 3, 3);
    return q;
}

using dibtest::SameBits;
using dibtest::SameTable;
using dibtest::Table;

// Every progress control the frame shows, and the positions it takes: the control is seen
// when the status bar puts it into its pane.
class ProgressWatch : public QObject
{
  public:
    // An application-wide filter sees ChildAdded for every parent, including the status bar taking
    // in the progress control. The destructor removes it, so a watch on the stack stops counting
    // when it goes out of scope.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    // Number of distinct progress controls seen since this watch was made.
    int shown = 0;
    std::vector<int> positions; // after the range was set to 0..100

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // ChildAdded arrives for every kind of child; the cast yields null for anything that
            // is not a progress control.
            auto *bar = qobject_cast<kit::ProgressWnd *>(static_cast<QChildEvent *>(event)->child());
            // A control added again is counted and connected once only, so its positions are not
            // recorded twice.
            if (bar && !m_seen.contains(bar)) {
                m_seen << bar;
                ++shown;
                connect(bar, &QProgressBar::valueChanged, this, [this, bar](int v) {
                    // Only the maximum is checked: any value set while the maximum is something
                    // other than 100 is dropped.
                    if (bar->maximum() == 100)
                        positions.push_back(v);
                });
            }
        }
        // The event is passed on unchanged; the watch only observes.
        return QObject::eventFilter(watched, event);
    }

  private:
    // Pointers are only compared by address, never dereferenced.
    QList<QObject *> m_seen;
};

class RectifyInFrame : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A failed start ends each test here, before any command runs.
        ASSERT_TRUE(Start());
    }

    // Writes the picture as a bitmap file of this depth and opens it through the view.
    void Open(const QImage &q, int bpp, const QString &name = QStringLiteral("graph.bmp"))
    {
        const QString path = Folder(name);
        // FromQImage reduces the picture to the requested depth, and the check below confirms the
        // load kept that depth, so each case really tests it.
        ASSERT_TRUE(WriteImageFile(FromQImage(q, bpp), path));
        ASSERT_TRUE(View()->LoadImageFile(path));
        ASSERT_EQ(View()->m_imgSource.GetBPP(), bpp);
    }

    // The view as painted now, and as painted from scratch: they differ when the view kept
    // reduced copies of pixels that changed.
    void ExpectPaintShowsThePixels()
    {
        const QImage now = Render();
        View()->PictureChanged();
        // The second Render follows PictureChanged, so any difference from the first means the
        // earlier paint used copies made before the pixels changed.
        EXPECT_TRUE(now == Render()) << "the view painted stale copies";
    }

    // The view's calibration with the corners and affine points of a tilted photograph.
    void SetCalibration(int w, int h)
    {
        ChangeCalibration(*View(), [&](CCalibration &cal) {
            // Each corner is moved in by a different fraction, so the quadrilateral is no
            // rectangle; for 240x180 the corners are LT (30,20), RT (216,25), RB (206,162), LB
            // (21,158).
            cal.m_ptCorner[CORNER_LT] = Point(w / 8, h / 9);
            cal.m_ptCorner[CORNER_RT] = Point(w - w / 10, h / 7);
            cal.m_ptCorner[CORNER_RB] = Point(w - w / 7, h - h / 10);
            cal.m_ptCorner[CORNER_LB] = Point(w / 11, h - h / 8);
            // For 240x180 the origin is (30,155), the X-axis point (216,138) and the Y-axis point
            // (42,18), so both axes lean like the drawn ones.
            cal.m_ptAffine[AFFINE_ORIGIN] = Point(w / 8, h - h / 7);
            cal.m_ptAffine[AFFINE_X_AXIS] = Point(w - w / 10, h - h / 7 - w / 14);
            cal.m_ptAffine[AFFINE_Y_AXIS] = Point(w / 8 + h / 14, h / 10);
            cal.m_ptAffine[AFFINE_CENTER] = Point(w / 2, h / 2);
        });
    }

    // The transform type and the picture on show, through the view's commands (a type
    // command shows the source picture, so the type comes first). The handlers are called
    // directly: without a picture the menu has them disabled.
    void Choose(int type, int mode) const
    {
        // Any type other than affine selects the four-point mapping.
        if (type == CKurvexView::TRANSFORM_AFFINE)
            View()->OnTransformTypeAffine();
        else
            View()->OnTransformType4Point();
        Show(*View(), mode);
    }

    // The processing image as the core makes it from the view's pictures.
    CDibImage Expected(int type) const
    {
        // The result starts as a copy of the processing image, so it has its size, depth and
        // colour table. Any pixel the core does not write keeps the view's value.
        CDibImage out = View()->m_imgProcess.Clone();
        // as_const picks the read-only Bits overload, so the source is never opened for writing.
        const ConstDibBits src = std::as_const(View()->m_imgSource).Bits();
        const Result<RectifyPass> r =
            type == CKurvexView::TRANSFORM_AFFINE
                ? ::TransformAffine(src, out.WritableBits(), View()->m_calib.m_ptAffine)
                : ::TransformFourPoint(src, out.WritableBits(), View()->m_calib.m_ptCorner);
        // EXPECT rather than ASSERT: a failed or stopped pass still returns the copy, and the
        // later comparison reports the difference.
        EXPECT_TRUE(r && !r->stopped);
        return out;
    }

    void ExpectScaleControlsEnabled(bool on) const
    {
        // Four of the points page's scale controls stand for the whole group.
        CDialogPageGridPoints *page = Frame()->GetPointsPage();
        for (QWidget *w :
             {static_cast<QWidget *>(page->m_editXMin), static_cast<QWidget *>(page->m_editYMax),
              static_cast<QWidget *>(page->m_checkXLog), static_cast<QWidget *>(page->m_btnUpdate)})
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
    }
};

// One row of the command-state table: whether a picture is loaded, the mode and type chosen, then
// the expected check marks.
struct StateCase
{
    const char *what;
    bool picture;
    int mode, type;
    // checked: source, processing, affine, 4-point
    bool source, processing, affine, fourPoint;
};

// The no-picture row must come first, because the test loads a picture once and never unloads it.
// The graph row expects neither show command checked.
const StateCase kStates[] = {
    {"no picture", false, CKurvexView::DISPLAY_SOURCE, CKurvexView::TRANSFORM_AFFINE, true, false, true,
     false},
    {"source, affine", true, CKurvexView::DISPLAY_SOURCE, CKurvexView::TRANSFORM_AFFINE, true, false, true,
     false},
    {"processing, 4-point", true, CKurvexView::DISPLAY_PROCESSING, CKurvexView::TRANSFORM_4POINT_MAPPING,
     false, true, false, true},
    {"graph, affine", true, CKurvexView::DISPLAY_GRAPH, CKurvexView::TRANSFORM_AFFINE, false, false, true,
     false},
};

} // namespace

TEST_F(RectifyInFrame, CommandStatesFollowThePictureTheModeAndTheType)
{
    for (const StateCase &c : kStates) {
        SCOPED_TRACE(c.what);
        // Only the first row that wants a picture loads one; later rows reuse it.
        if (c.picture && !View()->IsImageLoaded())
            Open(GraphPicture(80, 60), 24);
        Choose(c.type, c.mode);
        // the scale controls follow the update, whatever they were before
        Frame()->GetPointsPage()->EnableScaleControls(!(c.picture && c.processing));
        Commands()->RunUpdatePass();
        for (int id : {ID_SHOW_SOURCE_IMAGE, ID_SHOW_PROCESSING_IMAGE, ID_TRANSFORM_TYPE_AFFINE,
                       ID_TRANSFORM_TYPE_4POINT, ID_TRANSFORM, ID_CONVERT_BW})
            EXPECT_EQ(Commands()->Action(id)->isEnabled(), c.picture) << id;
        EXPECT_EQ(Commands()->Action(ID_SHOW_SOURCE_IMAGE)->isChecked(), c.source);
        EXPECT_EQ(Commands()->Action(ID_SHOW_PROCESSING_IMAGE)->isChecked(), c.processing);
        EXPECT_EQ(Commands()->Action(ID_TRANSFORM_TYPE_AFFINE)->isChecked(), c.affine);
        EXPECT_EQ(Commands()->Action(ID_TRANSFORM_TYPE_4POINT)->isChecked(), c.fourPoint);
        ExpectScaleControlsEnabled(c.picture && c.processing);
    }
    // No message box may appear in any row.
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(RectifyInFrame, ShowAndTypeCommandsChooseThePictureOnShow)
{
    Open(GraphPicture(120, 90), 24);
    // The two pictures differ, so the view shows which one is on show.
    View()->m_imgProcess.SetPixel(40, 40, 0x00FF00); // green in COLORREF order
    View()->PictureChanged();
    struct Case
    {
        int startMode, startType, id;
        int mode, type;
    };
    // Each row gives a start mode and type, the command to run, then the mode and type expected
    // after it. Both type commands end on the source picture, even when started from processing or
    // graph.
    const Case cases[] = {
        {CKurvexView::DISPLAY_SOURCE, CKurvexView::TRANSFORM_AFFINE, ID_SHOW_PROCESSING_IMAGE,
         CKurvexView::DISPLAY_PROCESSING, CKurvexView::TRANSFORM_AFFINE},
        {CKurvexView::DISPLAY_GRAPH, CKurvexView::TRANSFORM_AFFINE, ID_SHOW_SOURCE_IMAGE,
         CKurvexView::DISPLAY_SOURCE, CKurvexView::TRANSFORM_AFFINE},
        {CKurvexView::DISPLAY_PROCESSING, CKurvexView::TRANSFORM_AFFINE, ID_TRANSFORM_TYPE_4POINT,
         CKurvexView::DISPLAY_SOURCE, CKurvexView::TRANSFORM_4POINT_MAPPING},
        {CKurvexView::DISPLAY_GRAPH, CKurvexView::TRANSFORM_4POINT_MAPPING, ID_TRANSFORM_TYPE_AFFINE,
         CKurvexView::DISPLAY_SOURCE, CKurvexView::TRANSFORM_AFFINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Choose(c.startType, c.startMode);
        // Focus is moved off the view, so the check below can tell which commands give focus back
        // to it.
        Frame()->m_wndModelEdit->setFocus();
        ASSERT_NE(Frame()->focusWidget(), View());
        ASSERT_TRUE(Run(c.id));
        EXPECT_EQ(View()->m_nDisplayMode, c.mode);
        EXPECT_EQ(View()->m_nTransformType, c.type);
        const bool focusMoves = c.id == ID_SHOW_SOURCE_IMAGE || c.id == ID_SHOW_PROCESSING_IMAGE;
        // Only the two show commands move focus to the view; the type commands leave it where it
        // was.
        EXPECT_EQ(Frame()->focusWidget() == View(), focusMoves);
        // The alpha byte is forced to FF, so the comparison does not depend on the rendered
        // format's alpha.
        const QRgb shown = Render().pixel(40, 40) | 0xFF000000u;
        EXPECT_EQ(shown == 0xFF00FF00u, c.mode == CKurvexView::DISPLAY_PROCESSING) << std::hex << shown;
    }
}

namespace {

struct TransformCase
{
    int type, bpp, startMode, zoom;
};

// Both transform types are run at depths 1, 4, 8, 24 and 32, from every display mode and at three
// zooms.
const TransformCase kTransforms[] = {
    {CKurvexView::TRANSFORM_AFFINE, 24, CKurvexView::DISPLAY_SOURCE, ID_ZOOM_50},
    {CKurvexView::TRANSFORM_AFFINE, 8, CKurvexView::DISPLAY_PROCESSING, ID_ZOOM_25},
    {CKurvexView::TRANSFORM_AFFINE, 1, CKurvexView::DISPLAY_GRAPH, ID_ZOOM_100},
    {CKurvexView::TRANSFORM_AFFINE, 32, CKurvexView::DISPLAY_PROCESSING, ID_ZOOM_50},
    {CKurvexView::TRANSFORM_4POINT_MAPPING, 24, CKurvexView::DISPLAY_PROCESSING, ID_ZOOM_50},
    {CKurvexView::TRANSFORM_4POINT_MAPPING, 8, CKurvexView::DISPLAY_SOURCE, ID_ZOOM_50},
    {CKurvexView::TRANSFORM_4POINT_MAPPING, 4, CKurvexView::DISPLAY_GRAPH, ID_ZOOM_25},
};

} // namespace

TEST_F(RectifyInFrame, TransformCommandStraightensTheSourceIntoTheProcessingImage)
{
    const int w = 240, h = 180;
    for (const TransformCase &c : kTransforms) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << ", " << c.bpp << " bits, mode " << c.startMode);
        Open(GraphPicture(w, h), c.bpp);
        SetCalibration(w, h);
        ASSERT_TRUE(Run(c.zoom));
        // The reduced zooms keep copies of the picture on show; paint them before the change.
        Show(*View(), CKurvexView::DISPLAY_PROCESSING);
        Render();
        Choose(c.type, c.startMode);
        const CDibImage source = View()->m_imgSource.Clone();
        // The processing image's colour table is saved to check that the transform leaves it as it
        // was.
        const std::vector<RGBQUAD> table = Table(View()->m_imgProcess);
        const CDibImage expected = Expected(c.type);
        // If the expected image already equals the current one, the case could pass without the
        // command doing anything.
        ASSERT_FALSE(SameBits(expected, View()->m_imgProcess)) << "the case shows nothing";

        ASSERT_TRUE(Run(ID_TRANSFORM));
        EXPECT_TRUE(SameBits(View()->m_imgProcess, expected));
        EXPECT_TRUE(SameTable(Table(View()->m_imgProcess), table));
        // The transform writes only the processing image; the source must come through unchanged.
        EXPECT_TRUE(SameBits(View()->m_imgSource, source));
        EXPECT_EQ(View()->m_imgProcess.GetBPP(), c.bpp);
        // Whatever the starting mode, the transform ends showing the processing picture.
        EXPECT_EQ(View()->m_nDisplayMode, CKurvexView::DISPLAY_PROCESSING);
        EXPECT_TRUE(ProgressGone());
        ExpectPaintShowsThePixels();
    }
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(RectifyInFrame, EscStopsTheDeskewAfterTheGivenRow)
{
    const int w = 200, h = 150;
    Open(GraphPicture(w, h), 24);
    SetCalibration(w, h);
    ASSERT_TRUE(Run(ID_ZOOM_50));
    // k = 0 stops after the first row, 37 in the middle, and h - 2 (row 148 of 0..149) one row
    // before the last.
    for (int k : {0, 37, h - 2}) {
        SCOPED_TRACE(k);
        Show(*View(), CKurvexView::DISPLAY_SOURCE);
        const CDibImage before = View()->m_imgProcess.Clone();
        const CDibImage full = Expected(CKurvexView::TRANSFORM_AFFINE);
        CDibImage expected = before.Clone();
        // Rows 0..k come from the full result and the rest from the picture before the run; for k
        // = 37 that is 38 rows of w*3 = 600 bytes, a 24-bit row without padding.
        for (int y = 0; y <= k; ++y)
            std::memcpy(expected.WritableBits().Row(y), full.Bits().Row(y), size_t(w * 3));
        {
            // The count check below expects one poll per row, up to and including row k.
            const std::function<bool()> esc = EscAfterPolls(k);
            int polls = 0;
            // The inner block keeps this poll hook to the first run; the run after the block is
            // not counted.
            ScopedEscPoll poll([&] {
                ++polls;
                return esc();
            });
            ASSERT_TRUE(Run(ID_TRANSFORM));
            EXPECT_EQ(polls, k + 1);
        }
        EXPECT_TRUE(SameBits(View()->m_imgProcess, expected));
        EXPECT_EQ(View()->m_nDisplayMode, CKurvexView::DISPLAY_PROCESSING);
        EXPECT_TRUE(ProgressGone());
        ExpectPaintShowsThePixels();
        // The next run starts from the half-done picture and may finish it.
        ASSERT_TRUE(Run(ID_TRANSFORM));
        EXPECT_TRUE(SameBits(View()->m_imgProcess, full));
    }
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(RectifyInFrame, ProgressMovesWithThePercentageAndTheViewWaitsForTheRows)
{
    // Taller than a hundred rows: most rows leave the percentage where it was.
    const int w = 40, h = 1000;
    // With 1000 rows, the percentage 100*j/h changes only every tenth row.
    Open(GraphPicture(w, h), 24);
    SetCalibration(w, h);
    Show(*View(), CKurvexView::DISPLAY_PROCESSING);
    std::vector<int> seen;
    bool pictureShownMidway = true;
    ProgressWatch watch;
    {
        ScopedEscPoll poll([&] {
            // Without a progress control the poll answers Esc, which stops the pass; the row count
            // below then fails.
            if (!Frame()->m_pwndProgress)
                return true;
            // Records the position before each row's poll: row j sees 100*j/h, e.g. row 15 sees 1.
            seen.push_back(Frame()->m_pwndProgress->GetPos());
            // A paint while rows are written (the real poll lets paint events through) must
            // not show the half-written picture.
            if (seen.size() == size_t(h / 2)) {
                View()->viewport()->update();
                QCoreApplication::processEvents();
                const QImage img = Render();
                pictureShownMidway = img.pixel(img.width() / 2, img.height() / 2) != 0xFF123456u;
            }
            return false;
        });
        ASSERT_TRUE(Run(ID_TRANSFORM));
    }
    // Exactly one poll per row of the picture.
    ASSERT_EQ(seen.size(), size_t(h));
    for (int j = 0; j < h; ++j)
        ASSERT_EQ(seen[size_t(j)], 100 * j / h) << j;
    EXPECT_FALSE(pictureShownMidway);
    // A single progress control serves the whole pass.
    EXPECT_EQ(watch.shown, 1);
    std::vector<int> percents;
    // The recorded positions must be 1 to 99, each exactly once. Rows that leave the percentage
    // unchanged add nothing, and neither 0 nor 100 appears.
    for (int p = 1; p < 100; ++p)
        percents.push_back(p);
    EXPECT_EQ(watch.positions, percents);
    EXPECT_TRUE(ProgressGone());
    // After the pass the view paints the picture again.
    EXPECT_NE(Render().pixel(5, 5) | 0xFF000000u, 0xFF123456u);

    // The four-point mapping has no Esc poll but the same pane.
    View()->OnTransformType4Point();
    ASSERT_TRUE(Run(ID_TRANSFORM));
    EXPECT_EQ(watch.shown, 2);
    EXPECT_TRUE(ProgressGone());
    EXPECT_TRUE(m_boxes->calls.empty());
}

namespace {

struct BwCase
{
    int bpp, mode;
};

// Every depth from 1 to 32 is covered, including 16, and each display mode.
const BwCase kBw[] = {
    {1, CKurvexView::DISPLAY_SOURCE},      {4, CKurvexView::DISPLAY_PROCESSING},
    {8, CKurvexView::DISPLAY_GRAPH},       {8, CKurvexView::DISPLAY_SOURCE},
    {24, CKurvexView::DISPLAY_PROCESSING}, {24, CKurvexView::DISPLAY_SOURCE},
    {32, CKurvexView::DISPLAY_GRAPH},      {16, CKurvexView::DISPLAY_PROCESSING},
};

// A truncated integer mean of the three channels, e.g. (10,20,31) gives 61/3 = 20.
uint8_t Grey(unsigned b, unsigned g, unsigned r)
{
    return uint8_t((b + g + r) / 3);
}

} // namespace

TEST_F(RectifyInFrame, BlackAndWhiteGreysThePictureOnShowAtEveryDepth)
{
    const int w = 90, h = 70;
    for (const BwCase &c : kBw) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, mode " << c.mode);
        // 16 bits is the one depth that is not loaded from a file; both pictures are handed to the
        // view directly.
        if (c.bpp == 16) {
            // No bitmap file of this depth: the pictures as an intake leaves them.
            View()->TakePictures(FromQImage(GraphPicture(w, h), 16), FromQImage(GraphPicture(w, h), 16));
        } else {
            Open(GraphPicture(w, h), c.bpp);
        }
        ASSERT_TRUE(Run(ID_ZOOM_50));
        // Only the source mode greys the source; processing and graph modes both expect the
        // processing image to change.
        CDibImage &shown = c.mode == CKurvexView::DISPLAY_SOURCE ? View()->m_imgSource : View()->m_imgProcess;
        CDibImage &other = c.mode == CKurvexView::DISPLAY_SOURCE ? View()->m_imgProcess : View()->m_imgSource;
        // Fourth bytes that must survive: of the table entries, or of the 32-bit pixels.
        std::vector<RGBQUAD> table = Table(shown);
        for (size_t i = 0; i < table.size(); ++i)
            table[i].rgbReserved = uint8_t(i * 7 + 1);
        // Only palette depths have a table to rewrite; deeper pictures return an empty one.
        if (!table.empty())
            shown.SetColorTable(0, unsigned(table.size()), table.data());
        if (c.bpp == 32)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    shown.WritableBits().Row(y)[4 * x + 3] = uint8_t(x + y);
        // The picture the command will change is painted at 50% first, so the paint check catches
        // stale copies; graph mode paints the processing picture.
        Show(*View(), c.mode == CKurvexView::DISPLAY_GRAPH ? CKurvexView::DISPLAY_PROCESSING : c.mode);
        Render();
        Show(*View(), c.mode);
        const CDibImage before = shown.Clone();
        const CDibImage otherBefore = other.Clone();
        const std::vector<RGBQUAD> otherTable = Table(other);
        ProgressWatch watch;

        ASSERT_TRUE(Run(ID_CONVERT_BW));
        EXPECT_EQ(View()->m_nDisplayMode, c.mode);
        EXPECT_TRUE(SameBits(other, otherBefore));
        EXPECT_TRUE(SameTable(Table(other), otherTable));
        EXPECT_TRUE(ProgressGone());
        // At 8 bits or fewer only the table is greyed, and each entry keeps its reserved byte.
        if (c.bpp <= 8) {
            EXPECT_TRUE(SameBits(shown, before)) << "pixel bytes untouched";
            const std::vector<RGBQUAD> greyed = Table(shown);
            ASSERT_EQ(greyed.size(), table.size());
            for (size_t i = 0; i < table.size(); ++i) {
                const uint8_t g = Grey(table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed);
                EXPECT_EQ(greyed[i].rgbBlue, g);
                EXPECT_EQ(greyed[i].rgbGreen, g);
                EXPECT_EQ(greyed[i].rgbRed, g);
                EXPECT_EQ(greyed[i].rgbReserved, table[i].rgbReserved);
            }
            EXPECT_EQ(watch.shown, 0) << "no progress for a colour table";
        } else if (c.bpp == 16) {
            EXPECT_TRUE(SameBits(shown, before));
            EXPECT_EQ(watch.shown, 1);
            // The bar starts at 0; nothing is greyed, yet it is full before it goes.
            EXPECT_EQ(watch.positions, std::vector<int>{100});
        } else {
            // n is 3 or 4 bytes per pixel; the first three bytes are read as blue, green and red,
            // in that order.
            const int n = c.bpp / 8;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t *was = before.Bits().Row(y) + n * x;
                    const uint8_t *now = shown.Bits().Row(y) + n * x;
                    const uint8_t g = Grey(was[0], was[1], was[2]);
                    ASSERT_TRUE(now[0] == g && now[1] == g && now[2] == g) << x << "," << y;
                    if (n == 4) {
                        ASSERT_EQ(now[3], was[3]);
                    }
                }
            EXPECT_EQ(watch.shown, 1);
            ASSERT_FALSE(watch.positions.empty());
            // The bar may skip values but never moves back, and it ends full.
            EXPECT_TRUE(std::is_sorted(watch.positions.begin(), watch.positions.end()));
            EXPECT_EQ(watch.positions.back(), 100);
        }
        // Graph mode shows neither picture, so there is no picture paint to compare.
        if (c.mode != CKurvexView::DISPLAY_GRAPH)
            ExpectPaintShowsThePixels();
    }
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(RectifyInFrame, TransformFromTheMenuThenSaveAsWritesTheStraightenedPicture)
{
    const int w = 320, h = 240;
    Open(GraphPicture(w, h), 24, QStringLiteral("photo.png"));
    SetCalibration(w, h);
    // The expected result is computed before any command, from the freshly loaded pictures.
    const CDibImage expected = Expected(CKurvexView::TRANSFORM_4POINT_MAPPING);

    // The update pass enables the actions first; in Qt, triggering a disabled action does nothing.
    Commands()->RunUpdatePass();
    Commands()->Action(ID_TRANSFORM_TYPE_4POINT)->trigger();
    EXPECT_EQ(View()->m_nTransformType, CKurvexView::TRANSFORM_4POINT_MAPPING);
    Commands()->RunUpdatePass();
    Commands()->Action(ID_TRANSFORM)->trigger();
    ASSERT_EQ(View()->m_nDisplayMode, CKurvexView::DISPLAY_PROCESSING);
    ASSERT_TRUE(SameBits(View()->m_imgProcess, expected));

    const QString out = Folder(QStringLiteral("straight.png"));
    {
        DialogScript script;
        // The script answers the Save dialog with this path.
        script.ExpectFile(kit::FileDialogKind::Save, out);
        Commands()->RunUpdatePass();
        Commands()->Action(ID_FILE_SAVE_AS)->trigger();
        // Done confirms that the scripted dialog was actually shown and answered.
        EXPECT_TRUE(script.Done());
    }
    const Result<CDibImage> read = ReadImageFile(out);
    ASSERT_TRUE(read);
    const CDibImage &saved = *read;
    ASSERT_EQ(saved.GetWidth(), w);
    ASSERT_EQ(saved.GetHeight(), h);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Every saved pixel must match the four-point result.
            ASSERT_EQ(saved.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
            differ += saved.GetPixel(x, y) != View()->m_imgSource.GetPixel(x, y);
        }
    // Over a quarter of the pixels must differ from the source (19200 of 76800 at 320x240), so
    // saving the untransformed picture fails.
    EXPECT_GT(differ, w * h / 4) << "the source was saved";
    EXPECT_TRUE(m_boxes->calls.empty());
}
