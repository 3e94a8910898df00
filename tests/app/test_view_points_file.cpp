// The raw points data file's commands in the running program: the reference file byte for
// byte, save - start afresh - open giving back the same points, calibration and table, the
// refusals with their messages and nothing changed, a file that cannot be written, and the
// commands' states. The binary runs a second time under a decimal-comma locale.
#include "test_models.h"
#include "test_view_in_frame.h"

#include "kit/FlatEdit.h"
#include "support/DialogScript.h"

#include <QCheckBox>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace {

using V = CKurvexView;
using viewtest::PointsInSlots;

const QString kSaveFilter = QStringLiteral("RawPointsData(csv)|*.csv|RawPointsData(txt)|*.txt||");
const QString kOpenFilter = QStringLiteral("FittingPointsData(csv)|*.csv|FittingPointsData(txt)|*.txt||");

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QByteArray Fixture(const char *name)
{
    return ReadBytes(QStringLiteral(KURVEX_TEST_DATA_DIR "/") + QLatin1String(name));
}

// What the file and the page can change, to tell "nothing changed" and "all came back".
struct Snapshot
{
    std::vector<Point> points;
    Point markers[4], corners[4], affine[4];
    CalibrationBox box;
    int transformType = 0;
    QStringList edits, rows;
    bool xLog = false, yLog = false;

    friend bool operator==(const Snapshot &a, const Snapshot &b)
    {
        return a.points == b.points && std::equal(a.markers, a.markers + 4, b.markers) &&
               std::equal(a.corners, a.corners + 4, b.corners) &&
               std::equal(a.affine, a.affine + 4, b.affine) && a.box == b.box &&
               a.transformType == b.transformType && a.edits == b.edits && a.rows == b.rows &&
               a.xLog == b.xLog && a.yLog == b.yLog;
    }
};

class PointsFile : public ViewInFrameTest
{
  protected:
    void SetUp() override
    {
        ViewInFrameTest::SetUp();
        // The program sets the numbers' locale aside at start; the file must not rely on
        // that, so the decimal-comma run takes it back from the environment.
        if (std::getenv("KURVEX_EXPECT_DECIMAL_COMMA"))
            std::setlocale(LC_ALL, "");
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        ViewInFrameTest::TearDown();
    }

    CDialogPageGridPoints *Page() const { return Frame()->GetPointsPage(); }

    // A picture as an intake leaves it, on show as the processing image.
    void ProcessingPicture(int w, int h)
    {
        SetPicture(Picture(w, h));
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
        ASSERT_EQ(View()->m_nDisplayMode, V::DISPLAY_PROCESSING);
    }

    Snapshot Take() const
    {
        Snapshot s;
        s.points.assign(std::begin(View()->m_ptRaw), std::end(View()->m_ptRaw));
        const CCalibration &cal = View()->m_calib;
        std::copy(std::begin(cal.m_ptScaleMarker), std::end(cal.m_ptScaleMarker), s.markers);
        std::copy(std::begin(cal.m_ptCorner), std::end(cal.m_ptCorner), s.corners);
        std::copy(std::begin(cal.m_ptAffine), std::end(cal.m_ptAffine), s.affine);
        s.box = cal.Box();
        s.transformType = View()->m_nTransformType;
        for (auto *e : {Page()->m_editXMin, Page()->m_editXMax, Page()->m_editYMin, Page()->m_editYMax})
            s.edits << e->text();
        for (int r = 0; r < Page()->GetRowCount(); ++r)
            for (int c = 0; c < POINTS_COL_COUNT; ++c)
                s.rows << Page()->GetCellText(r, c);
        s.xLog = Page()->m_checkXLog->isChecked();
        s.yLog = Page()->m_checkYLog->isChecked();
        return s;
    }

    void Save(const QString &path)
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, path);
        EXPECT_TRUE(Commands()->ExecuteCommand(ID_SAVE_POINTS_DATA));
        EXPECT_TRUE(script.Done());
    }

    QString WriteScratch(const QString &name, const QByteArray &bytes)
    {
        const QString path = Folder(name);
        WriteFile(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(PointsFile, RunsUnderTheLocaleAsked)
{
    if (!std::getenv("KURVEX_EXPECT_DECIMAL_COMMA"))
        GTEST_SUCCEED() << "plain run in the environment's locale";
    else
        EXPECT_STREQ(std::localeconv()->decimal_point, ",") << "scripts/setup makes de_DE.UTF-8";
}

TEST_F(PointsFile, TheReferenceFileByteForByte)
{
    ProcessingPicture(640, 480);
    // Points in slots 3 and 7 are rows 0 and 1.
    View()->m_points = PointsInSlots({{3, Point(320, 240)}, {7, Point(400, 180)}});
    const QString path = Folder(QStringLiteral("two.csv"));
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Save, path);
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SAVE_POINTS_DATA));
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].fileDialog.caption, QStringLiteral("Save RawPointsData"));
    EXPECT_EQ(script.Seen()[0].fileDialog.filter, kSaveFilter);
    EXPECT_EQ(ReadBytes(path), Fixture("points_two_rows.csv"));
    // The table was made fresh for the file.
    EXPECT_EQ(Page()->GetRowCount(), 2);
    EXPECT_EQ(Page()->GetCellText(1, 2), QStringLiteral("0.750000"));
}

TEST_F(PointsFile, SaveStartAfreshOpenGivesTheSameState)
{
    ProcessingPicture(640, 480);
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_TRANSFORM_TYPE_4POINT));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    const Point corners[4] = {{70, 50}, {570, 55}, {565, 430}, {75, 425}};
    const Point affine[4] = {{90, 40}, {85, 440}, {600, 445}, {330, 250}};
    const Point markers[4] = {{100, 400}, {540, 401}, {60, 420}, {61, 30}};
    CCalibration cal = View()->m_calib;
    std::copy(std::begin(corners), std::end(corners), cal.m_ptCorner);
    std::copy(std::begin(affine), std::end(affine), cal.m_ptAffine);
    std::copy(std::begin(markers), std::end(markers), cal.m_ptScaleMarker);
    View()->m_calib = cal;
    Port()->repaint(); // the box follows the markers at the next paint
    ASSERT_EQ(View()->m_calib.Box(), (CalibrationBox{100, 540, 420, 30}));
    Page()->SetAxisTexts(QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0.5"),
                         QStringLiteral("2.5"));
    Page()->SetLogChecks(true, false);
    View()->m_points = PointsInSlots({{3, Point(320, 240)}, {7, Point(100, 30)}, {42, Point(639, 479)}});
    const QString path = Folder(QStringLiteral("state.txt"));
    Save(path);
    const Snapshot saved = Take();
    ASSERT_EQ(saved.rows.size(), 15);
    EXPECT_EQ(saved.rows.mid(0, 5),
              QStringList({"0", "10.000000", "1.423077", "320", "240"})); // halfway on the log axis

    // Afresh: the picture taken in again, no points, the page as at start.
    ProcessingPicture(640, 480);
    View()->m_points = PickedPoints();
    Page()->SetAxisTexts(QStringLiteral("0.0"), QStringLiteral("1.0"), QStringLiteral("0.0"),
                         QStringLiteral("1.0"));
    Page()->SetLogChecks(false, false);
    Page()->ClearRows();

    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Open, path);
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].fileDialog.caption, QStringLiteral("Open FittingPointsData"));
    EXPECT_EQ(script.Seen()[0].fileDialog.filter, kOpenFilter);

    const Snapshot back = Take();
    // The points come back packed into the first points, in the same order.
    EXPECT_EQ(back.points[0], Point(320, 240));
    EXPECT_EQ(back.points[1], Point(100, 30));
    EXPECT_EQ(back.points[2], Point(639, 479));
    EXPECT_EQ(std::count(back.points.begin(), back.points.end(), Point(-1, -1)), 97);
    EXPECT_EQ(back.rows, saved.rows);
    EXPECT_EQ(back.box, saved.box);
    EXPECT_TRUE(std::equal(back.corners, back.corners + 4, corners));
    EXPECT_TRUE(std::equal(back.affine, back.affine + 4, affine));
    EXPECT_EQ(back.transformType, V::TRANSFORM_4POINT_MAPPING);
    // Each marker takes the coordinate that sets the box; its other one stays where it was.
    const int w = 640, h = 480;
    EXPECT_EQ(back.markers[0], Point(100, 7 * h / 8));
    EXPECT_EQ(back.markers[1], Point(540, 7 * h / 8));
    EXPECT_EQ(back.markers[2], Point(w / 8, 420));
    EXPECT_EQ(back.markers[3], Point(w / 8, 30));
    EXPECT_EQ(back.edits, QStringList({"1.000000", "100.000000", "0.500000", "2.500000"}));
    // Wider than the edit, "100.000000" shows its start.
    EXPECT_EQ(Page()->m_editXMax->cursorPosition(), 0);
    EXPECT_TRUE(back.xLog);
    EXPECT_FALSE(back.yLog);
    // The fit reads what the table gave.
    EXPECT_EQ(View()->m_nFitCount, 2); // the point beyond the box is none
    EXPECT_DOUBLE_EQ(View()->m_dFitX[0], 1.0);

    // And it carries on: saving again writes the same file.
    const QString again = Folder(QStringLiteral("again.txt"));
    Save(again);
    EXPECT_EQ(ReadBytes(again), ReadBytes(path));
}

TEST_F(PointsFile, NothingToSaveSaysSoAndOpensNoDialog)
{
    ProcessingPicture(64, 48);
    DialogScript script;
    script.ExpectBox(QStringLiteral("No Raw Points Data \r\n"));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SAVE_POINTS_DATA));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(QDir(Folder(QString())).entryList(QDir::Files).filter(QStringLiteral(".csv")).isEmpty());
}

TEST_F(PointsFile, CancelledDialogsChangeNothing)
{
    ProcessingPicture(64, 48);
    View()->m_points = PointsInSlots({{0, Point(30, 20)}});
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, QString());
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_SAVE_POINTS_DATA));
    }
    const Snapshot before = Take();
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Open, QString());
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
    }
    EXPECT_TRUE(Take() == before);
}

TEST_F(PointsFile, EnabledOnlyWhileTheProcessingImageShows)
{
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_SAVE_POINTS_DATA));
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_OPEN_POINTS_DATA));
    SetPicture(Picture(64, 48));
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_SAVE_POINTS_DATA));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_PROCESSING_IMAGE));
    Commands()->RunUpdatePass();
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_SAVE_POINTS_DATA));
    EXPECT_TRUE(Commands()->IsCommandEnabled(ID_OPEN_POINTS_DATA));
    EXPECT_FALSE(Commands()->Action(ID_SAVE_POINTS_DATA)->isChecked());
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_GRAPH));
    Commands()->RunUpdatePass();
    EXPECT_FALSE(Commands()->IsCommandEnabled(ID_OPEN_POINTS_DATA));
}

TEST_F(PointsFile, RefusedFilesSayWhyAndChangeNothing)
{
    ProcessingPicture(640, 480);
    View()->m_points = PointsInSlots({{5, Point(10, 20)}});
    Page()->SetAxisTexts(QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"));
    const QByteArray good = Fixture("points_two_rows.csv");
    QByteArray large = good;
    large.append(QByteArray(16385 - good.size(), '\n'));
    QByteArray wrongType = good;
    wrongType.replace("RAW_POINTS_DATA", "RAW_POINTS_DATX");
    QByteArray lowerKey = good;
    lowerKey.replace("[FILE_TYPE]", "[file_type]");
    QDir(Folder(QString())).mkdir(QStringLiteral("folder.csv"));

    struct Case
    {
        const char *name;
        QString path;
        QString message; // exactly, or the start for "cannot open"
        bool exact;
    };
    const Case cases[] = {
        {"16385 bytes", WriteScratch("large.csv", large), QStringLiteral("The file is too large to open."),
         true},
        {"another type", WriteScratch("type.csv", wrongType), QStringLiteral("Not Points Data File\r\n"),
         true},
        {"a lower-case key", WriteScratch("lower.csv", lowerKey), QStringLiteral("Not Points Data File\r\n"),
         true},
        {"an empty file", WriteScratch("empty.csv", QByteArray()), QStringLiteral("Not Points Data File\r\n"),
         true},
        {"a file gone since it was chosen", Folder(QStringLiteral("gone.csv")),
         QStringLiteral("Cannot open \""), false},
        {"a folder", Folder(QStringLiteral("folder.csv")), QStringLiteral("Cannot open \""), false},
    };
    const Snapshot before = Take();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Open, c.path);
        script.Expect(
            kit::DialogKind::MessageBox, kit::DialogReply::Button(kit::IDOK),
            [&c](const kit::DialogCall &call) {
                const QString &text = call.messageBox.text;
                return c.exact ? text == c.message
                               : text.startsWith(c.message) && text.contains(QFileInfo(c.path).fileName());
            },
            c.message);
        ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(Take() == before);
    }

    // A file of exactly the limit is read.
    QByteArray limit = good;
    limit.append(QByteArray(16384 - good.size(), '\n'));
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Open, WriteScratch("limit.csv", limit));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
    EXPECT_EQ(View()->m_ptRaw[0], Point(320, 240));
    EXPECT_EQ(View()->m_ptRaw[5], Point(-1, -1));
}

TEST_F(PointsFile, AnotherImageSizeKeepsTheBoxAndDropsPointsOffThePicture)
{
    ProcessingPicture(640, 480);
    Port()->repaint();
    const Snapshot before = Take();
    // Made on an 800 x 600 picture: one point beyond the present picture, one on its edge.
    QByteArray bytes = Fixture("points_two_rows.csv");
    bytes.replace("[IMAGESIZE_W_H],640,480", "[IMAGESIZE_W_H],800,600");
    bytes.replace("[TRANSFORM_TYPE],0", "[TRANSFORM_TYPE],5");
    bytes.replace("[POSITION_XMIN_XMAX_YMIN_YMAX],160,480,360,120", "[POSITION_XMIN_XMAX_YMIN_YMAX],1,2,3,4");
    bytes.replace("0,0.500000,0.500000,320,240", "0,0.500000,0.500000,700,240");
    bytes.replace("1,0.750000,0.750000,400,180", "1,0.750000,0.750000,640,180");
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Open, WriteScratch("other.csv", bytes));
    script.ExpectBox(QStringLiteral(
        "In a present image and the image of the data creation, the size is different.   \r\n"));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
    EXPECT_TRUE(script.Done());
    const Snapshot after = Take();
    EXPECT_EQ(after.box, before.box);
    EXPECT_TRUE(std::equal(after.markers, after.markers + 4, before.markers));
    EXPECT_EQ(after.points[0], Point(-1, -1));
    EXPECT_EQ(after.points[1], Point(640, 180));
    // Everything else is taken: a transform type no command knows stays as it is.
    EXPECT_EQ(after.transformType, 5);
    // With it the source picture shows neither type's handles, and none takes a press.
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_SHOW_SOURCE_IMAGE));
    View()->ScrollToPosition(Point(0, 0));
    const QImage shown = Render();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red += (shown.pixel(x, y) | 0xFF000000u) == 0xFFFF0000u ? 1 : 0;
    EXPECT_EQ(red, 0);
    const Point yAxisPixel = View()->m_calib.m_ptAffine[0];
    const QPoint yAxis(yAxisPixel.x, yAxisPixel.y); // also the left-top corner
    ASSERT_TRUE(Port()->rect().contains(yAxis));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, yAxis);
    EXPECT_EQ(View()->m_handleDrag.nDragHandle, V::HANDLE_NONE);
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, yAxis);
    EXPECT_EQ(after.edits, QStringList({"0.000000", "1.000000", "0.000000", "1.000000"}));
    EXPECT_EQ(after.rows.size(), 5);
}

TEST_F(PointsFile, AFileOfItsFirstLineOnlyEmptiesEverything)
{
    ProcessingPicture(640, 480);
    View()->m_points = PointsInSlots({{2, Point(5, 6)}});
    Page()->SetLogChecks(true, true);
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Open, WriteScratch("head.csv", "[FILE_TYPE],RAW_POINTS_DATA\r\n"));
    script.ExpectBox(QStringLiteral(
        "In a present image and the image of the data creation, the size is different.   \r\n"));
    ASSERT_TRUE(Commands()->ExecuteCommand(ID_OPEN_POINTS_DATA));
    const Snapshot after = Take();
    EXPECT_EQ(std::count(after.points.begin(), after.points.end(), Point(-1, -1)), 100);
    EXPECT_EQ(after.transformType, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after.corners[i], Point(0, 0));
        EXPECT_EQ(after.affine[i], Point(0, 0));
    }
    EXPECT_EQ(after.edits, QStringList({"", "", "", ""}));
    EXPECT_FALSE(after.xLog);
    EXPECT_FALSE(after.yLog);
    EXPECT_TRUE(after.rows.isEmpty());
}

TEST_F(PointsFile, AFileThatCannotBeWrittenIsLeftAsItWas)
{
    ProcessingPicture(640, 480);
    View()->m_points = PointsInSlots({{0, Point(320, 240)}});
    const QByteArray old = "an older file that must survive\r\n";
    const QString path = WriteScratch("kept.csv", old);
    const QStringList filesBefore = QDir(Folder(QString())).entryList(QDir::Files | QDir::Hidden);

    // A file-size limit stops the new file after 16 bytes.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, path);
        script.Expect(
            kit::DialogKind::MessageBox, kit::DialogReply::Button(kit::IDOK),
            [](const kit::DialogCall &call) {
                return call.messageBox.text.startsWith(QStringLiteral("Cannot write \"")) &&
                       call.messageBox.text.contains(QStringLiteral("kept.csv")) &&
                       call.messageBox.text.endsWith(
                           QStringLiteral("The file is larger than this user may write."));
            },
            QStringLiteral("the file is too large for the limit"));
        Commands()->ExecuteCommand(ID_SAVE_POINTS_DATA);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(ReadBytes(path), old);
    // No half-written file stays beside it.
    EXPECT_EQ(QDir(Folder(QString())).entryList(QDir::Files | QDir::Hidden), filesBefore);

    // A folder where the file should go.
    QDir(Folder(QString())).mkdir(QStringLiteral("taken.csv"));
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Save, Folder(QStringLiteral("taken.csv")));
    script.Expect(
        kit::DialogKind::MessageBox, kit::DialogReply::Button(kit::IDOK),
        [](const kit::DialogCall &call) {
            return call.messageBox.text.endsWith(QStringLiteral("It is a folder."));
        },
        QStringLiteral("it is a folder"));
    Commands()->ExecuteCommand(ID_SAVE_POINTS_DATA);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(QFileInfo(Folder(QStringLiteral("taken.csv"))).isDir());
}
